// Statuses of the simulated device, all HRESULTs that Windows' own tools can name.
//
//   0x00000000  S_OK                     the call did what it was asked
//   0x80004003  E_POINTER                the isNtsc or frame address was null
//   0x8000FFFF  E_UNEXPECTED             the library met an error of its own (see its log)
//   0x8007000E  E_OUTOFMEMORY            memory for a frame copy or an output ran out
//   0x80070057  E_INVALIDARG             FWG_ChangeState got a state other than 0, 1 or 2
//   0x8007048F  HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED)
//                                        FWG_Initialize found no device: FireWire.ini says
//                                        attached = no
//   0x80040209  VFW_E_NOT_CONNECTED      FWG_ChangeState or FWG_ShowImage before
//                                        FWG_Initialize set the output graph up, or after
//                                        FWG_Terminate tore it down
//   0x80040226  VFW_E_NOT_RUNNING        FWG_ShowImage while the graph is not running
//   0x80040217  VFW_E_CANNOT_CONNECT     the "initialize-fails" test variant's FWG_Initialize
//   0x80040227  VFW_E_WRONG_STATE        the "pause-fails" test variant's FWG_ChangeState(1)
//   0x80040000  (low 16 bits zero)       the "*-low-word-zero" test variants' failures
//   0x80070070  HRESULT_FROM_WIN32(ERROR_DISK_FULL)
//                                        a frame output could not be written: the disk is
//                                        full
//   0x8007001D  HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)
//                                        a frame output could not be written for any other
//                                        reason (the log gives the system's)
//   0x80070052  HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE)
//                                        the output folder holds the last frame number
//   0x8007010B  HRESULT_FROM_WIN32(ERROR_DIRECTORY)
//                                        an output folder could not be used: a file or a link
//                                        stands where it or a folder on its way should be, or
//                                        it could not be made (the log names it and why)
//
// These are all the simulated device gives, so each has a meaning for its callers. The
// DirectShow device gives these for its own checks and passes on the graph's and the device's
// own HRESULTs as they come, which Windows' tools name.
//
// FWG_IsGraphActive returns no status: 1 when the output graph is set up, 0 when not.
#pragma once

#include <cstdint>
#include <string>

namespace fwsim {

constexpr int32_t kOk = 0;
constexpr int32_t kPointer = static_cast<int32_t>(0x80004003u);
constexpr int32_t kUnexpected = static_cast<int32_t>(0x8000FFFFu);
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057u);
constexpr int32_t kDeviceNotConnected = static_cast<int32_t>(0x8007048Fu);
constexpr int32_t kGraphNotBuilt = static_cast<int32_t>(0x80040209u);
constexpr int32_t kGraphNotRunning = static_cast<int32_t>(0x80040226u);
constexpr int32_t kGraphCannotConnect = static_cast<int32_t>(0x80040217u);
constexpr int32_t kWrongState = static_cast<int32_t>(0x80040227u);
constexpr int32_t kLowWordZero = static_cast<int32_t>(0x80040000u);
constexpr int32_t kDiskFull = static_cast<int32_t>(0x80070070u);
constexpr int32_t kCannotMake = static_cast<int32_t>(0x80070052u);
constexpr int32_t kWriteFault = static_cast<int32_t>(0x8007001Du);
constexpr int32_t kOutputFolderUnusable = static_cast<int32_t>(0x8007010Bu);

// Every status above: the simulated device returns no other.
constexpr int32_t kEveryStatus[] = {
    kOk,
    kPointer,
    kUnexpected,
    kOutOfMemory,
    kInvalidArgument,
    kDeviceNotConnected,
    kGraphNotBuilt,
    kGraphNotRunning,
    kGraphCannotConnect,
    kWrongState,
    kLowWordZero,
    kDiskFull,
    kCannotMake,
    kWriteFault,
    kOutputFolderUnusable,
};

// Why an output file could not be written, as one of the statuses above: a full disk is always
// ERROR_DISK_FULL, whichever of the system's two codes for it came, a folder out of numbers
// ERROR_CANNOT_MAKE, and any other reason ERROR_WRITE_FAULT.
int32_t StatusFromWriteError(uint32_t error);

// "0x80040226 VFW_E_NOT_RUNNING", for the log.
std::string DescribeStatus(int32_t status);

}  // namespace fwsim
