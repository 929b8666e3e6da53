/*
 * Maps the system's write errors to the device's statuses, and statuses to text for the log, by
 * plain lookups that keep no state.
 */
#include "firewire/library/device_status.h"

#include <cstdio>

namespace fwsim {

namespace {

struct StatusName {
    int32_t status;
    const char* name;
};

// DescribeStatus searches these rows; a status added to the header needs one here too, or the log
// shows its number without a name.
constexpr StatusName kStatusNames[] = {
    {kOk, "S_OK"},
    {kPointer, "E_POINTER"},
    {kUnexpected, "E_UNEXPECTED"},
    {kOutOfMemory, "E_OUTOFMEMORY"},
    {kInvalidArgument, "E_INVALIDARG"},
    {kDeviceNotConnected, "HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED)"},
    {kGraphNotBuilt, "VFW_E_NOT_CONNECTED"},
    {kGraphNotRunning, "VFW_E_NOT_RUNNING"},
    {kGraphCannotConnect, "VFW_E_CANNOT_CONNECT"},
    {kWrongState, "VFW_E_WRONG_STATE"},
    {kLowWordZero, "failure with low word 0"},
    {kDiskFull, "HRESULT_FROM_WIN32(ERROR_DISK_FULL)"},
    {kCannotMake, "HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE)"},
    {kWriteFault, "HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)"},
    {kOutputFolderUnusable, "HRESULT_FROM_WIN32(ERROR_DIRECTORY)"},
};

// The system's error codes, as winerror.h numbers them.
constexpr uint32_t kErrorHandleDiskFull = 39;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorCannotMake = 82;

}  // namespace

// A code not listed here, even 0, ends as kWriteFault, so the result is never kOk.
int32_t StatusFromWriteError(uint32_t error) {
    if (error == kErrorHandleDiskFull || error == kErrorDiskFull) return kDiskFull;
    if (error == kErrorCannotMake) return kCannotMake;
    return kWriteFault;
}

std::string DescribeStatus(int32_t status) {
    char text[80];
    const char* name = nullptr;
    for (const StatusName& entry : kStatusNames) {
        if (entry.status == status) name = entry.name;
    }
    // %lX takes an unsigned long, 32 bits on Windows, so a negative status prints as its eight hex
    // digits. A status without a row leaves nothing after the space.
    std::snprintf(text, sizeof(text), "0x%08lX %s", static_cast<unsigned long>(status),
                  name != nullptr ? name : "");
    return text;
}

}  // namespace fwsim
