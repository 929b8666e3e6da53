/*
 * Explains the 16-bit result of a command by looking it up in one fixed table. Rows for device
 * statuses are written as the full 32-bit HRESULT and cut down by LowWord, the same cut the module
 * makes, so that both sides compare equal. The cut loses the upper half, so statuses that differ
 * only there share one meaning.
 */
#include "host/cli/result_codes.h"

#include "host/core/host.h"
#include "interface/host_interface.h"

namespace command_line {

namespace {

// The low word of an HRESULT, as the module passes a device status on.
constexpr int16_t LowWord(uint32_t status) { return int16_t(uint16_t(status & 0xFFFF)); }

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid for
// callers.
const std::vector<ResultMeaning>& ResultCodeTable() {
    // The cut gives 0x048F, or 1167, for 0x8007048F. For 0x8000FFFF it gives 0xFFFF, which is -1
    // as a signed 16-bit code. A new device status belongs here as its whole HRESULT passed
    // through LowWord.
    static const std::vector<ResultMeaning> table = {
        {host_api::kResultOk, "success: the frame was sent to the device"},
        {host_api::kResultContinueEnds,
         "the command ended without sending a frame: the dialog was cancelled"},
        {host_api::kResultMissingService,
         "a host service the module needs is missing, or refused with a 32-bit code whose low "
         "16 bits are 0"},
        {host_api::kResultUnexpectedException, "the module met an unexpected exception"},
        {host_api::kResultOutOfMemory, "out of memory"},
        {host_api::kResultDeviceLibraryMissing,
         "E_FAIL: FireWire.dll, or one of its functions, is missing beside the module, or the "
         "device library failed with a status whose low 16 bits are 0"},
        {LowWord(0x8007048Fu), "ERROR_DEVICE_NOT_CONNECTED: the device library found no device"},
        {LowWord(0x80040209u),
         "VFW_E_NOT_CONNECTED: the device's output graph was not set up (no device is "
         "attached, or it did not initialise)"},
        {LowWord(0x80040226u),
         "VFW_E_NOT_RUNNING: a frame was sent while the device was not running"},
        {LowWord(0x80040217u),
         "VFW_E_CANNOT_CONNECT: the device's output graph could not be built"},
        {LowWord(0x80004003u), "E_POINTER: the device library was handed a null address"},
        {LowWord(0x8000FFFFu),
         "E_UNEXPECTED: the device library met an error of its own (see FireWire.log)"},
        {LowWord(0x8007000Eu), "E_OUTOFMEMORY: the device library ran out of memory"},
        {LowWord(0x80070057u), "E_INVALIDARG: the device library was asked for an unknown state"},
        {LowWord(0x80040227u),
         "VFW_E_WRONG_STATE: the device could not change to the state it was asked for"},
        {LowWord(0x80070070u), "ERROR_DISK_FULL: the device library could not write a frame file"},
        {LowWord(0x8007001Du),
         "ERROR_WRITE_FAULT: the device library could not write a frame file (FireWire.log "
         "says why)"},
        {LowWord(0x80070052u),
         "ERROR_CANNOT_MAKE: a frames or DV folder holds the last frame number there can be"},
        {LowWord(0x8007010Bu),
         "ERROR_DIRECTORY: a frames or DV folder could not be used: a file or a link stands "
         "where it or a folder on its way should be, or it could not be made (FireWire.log "
         "names it)"},
        {stand_in::kHostResultNotRun,
         "the stand-in host could not run the command at all: its error says why"},
    };
    return table;
}

std::string MeaningOf(int16_t code) {
    // The first row with the code wins, so where two rows share a code, their order in the table
    // decides.
    for (const ResultMeaning& entry : ResultCodeTable())
        if (entry.code == code) return entry.meaning;
    return "no meaning known for this code: a host service's or the device library's own status";
}

}  // namespace command_line
