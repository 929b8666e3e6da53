// The five functions of the device library contract. No exception leaves them: the caller
// is C and cannot unwind.
#include <windows.h>

#include <new>

#include "firewire/device/device.h"
#include "firewire/device/load_context.h"
#include "firewire/library/device_log.h"
#include "firewire/library/device_status.h"
#include "firewire/library/library_files.h"
#include "interface/device_library.h"

namespace {

int32_t StatusOfCurrentException(const char* function) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        fwsim::WriteLogLine(std::string(function) + ": out of memory");
        return fwsim::kOutOfMemory;
    } catch (...) {
        fwsim::WriteLogLine(std::string(function) + ": unexpected error");
        return fwsim::kUnexpected;
    }
}

// Logging itself may fail when memory is gone; the status still gets out.
template <typename Call>
int32_t Guarded(const char* function, Call call) {
    try {
        return call();
    } catch (...) {
        try {
            return StatusOfCurrentException(function);
        } catch (...) {
            return fwsim::kUnexpected;
        }
    }
}

}  // namespace

extern "C" {

uint32_t DEVICEAPI FWG_IsGraphActive(uint8_t* isNtsc) {
    try {
        return fwsim::TheDevice().IsGraphActive(isNtsc);
    } catch (...) {
        return 0;
    }
}

int32_t DEVICEAPI FWG_Initialize(uint8_t* isNtsc) {
    return Guarded("FWG_Initialize", [&] { return fwsim::TheDevice().Initialize(isNtsc); });
}

int32_t DEVICEAPI FWG_ChangeState(int32_t state) {
    return Guarded("FWG_ChangeState", [&] { return fwsim::TheDevice().ChangeState(state); });
}

int32_t DEVICEAPI FWG_ShowImage(const uint8_t* frame) {
    return Guarded("FWG_ShowImage", [&] { return fwsim::TheDevice().ShowImage(frame); });
}

int32_t DEVICEAPI FWG_Terminate(void) {
    return Guarded("FWG_Terminate", [] { return fwsim::TheDevice().Terminate(); });
}

// Under the loader lock: records the module and looks at the caller's activation context;
// the settings wait for the first call.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        fwsim::RecordLibraryInstance(instance);
        fwsim::ProbeLoadingContext();
    }
    return TRUE;
}

}  // extern "C"
