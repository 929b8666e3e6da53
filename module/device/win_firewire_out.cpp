#include "module/device/win_firewire_out.h"

#include <new>

#include "interface/device_library.h"
#include "module/device/device_library.h"
#include "module/shell/host_result.h"
#include "module/shell/plugin_globals.h"
#include "module/shell/preview_settings.h"

namespace FireWire {

namespace {

using namespace device_api;

constexpr int32_t kOutputModeNtsc = 0;
constexpr int32_t kOutputModePal = 1;

// Only the low byte of the returned register carries the answer.
bool GraphIsActive(PluginGlobals& globals, uint8_t& isNtsc) {
    auto isGraphActive = FindDeviceFunction<IsGraphActiveFn>(globals, kIsGraphActiveName);
    if (isGraphActive == nullptr) return false;
    return static_cast<uint8_t>(isGraphActive(&isNtsc)) != 0;
}

int32_t InitializeDevice(PluginGlobals& globals, uint8_t& isNtsc) {
    auto initialize = FindDeviceFunction<InitializeFn>(globals, kInitializeName);
    if (initialize == nullptr) return kStatusFail;
    return initialize(&isNtsc);
}

// The status decides the answer; the host sees its low 16 bits, or a fixed failure code when
// those are 0.
bool ReportStatus(PluginGlobals& globals, int32_t status) {
    SetHostResult(globals, HostResultOfDeviceStatus(status));
    return status == kStatusOk;
}

bool ChangeState(PluginGlobals& globals, int32_t state) {
    int32_t status = kStatusFail;
    auto changeState = FindDeviceFunction<ChangeStateFn>(globals, kChangeStateName);
    if (changeState != nullptr) status = changeState(state);
    return ReportStatus(globals, status);
}

void TakeStandard(uint8_t isNtsc) {
    GetPreviewSettings().outputMode = isNtsc != 0 ? kOutputModeNtsc : kOutputModePal;
}

}  // namespace

FireWireOut* CreateDeviceOutput() { return new (std::nothrow) WinFireWireOut(); }

void WinFireWireOut::Attach() {}

void WinFireWireOut::Detach() {}

// A device that cannot be initialised is not a failure of Prepare: the preview dialog and
// the no-device message show it later through deviceReady.
bool WinFireWireOut::Open(PluginGlobals& globals) {
    uint8_t isNtsc = 1;
    GetPreviewSettings();
    globals.deviceReady = 1;
    if (GraphIsActive(globals, isNtsc)) {
        TakeStandard(isNtsc);
        return true;
    }
    if (InitializeDevice(globals, isNtsc) != kStatusOk) {
        globals.deviceReady = 0;
        return true;
    }
    TakeStandard(isNtsc);
    return Pause(globals);
}

bool WinFireWireOut::Terminate(PluginGlobals& globals) {
    int32_t status = kStatusFail;
    auto terminate = FindDeviceFunction<TerminateFn>(globals, kTerminateName);
    if (terminate != nullptr) status = terminate();
    return ReportStatus(globals, status);
}

bool WinFireWireOut::Run(PluginGlobals& globals) { return ChangeState(globals, kStateRunning); }

bool WinFireWireOut::Pause(PluginGlobals& globals) { return ChangeState(globals, kStatePaused); }

// A successful hand-over leaves the result as it stands, so a failure the reading step left
// there still makes the step fail.
bool WinFireWireOut::ShowImage(PluginGlobals& globals, const uint8_t* frame) {
    auto showImage = FindDeviceFunction<ShowImageFn>(globals, kShowImageName);
    if (showImage == nullptr) {
        SetHostResult(globals, HostResultOfDeviceStatus(kStatusFail));
    } else {
        int32_t status = showImage(frame);
        if (status != kStatusOk) SetHostResult(globals, HostResultOfDeviceStatus(status));
    }
    return HostResultIsSuccess(*globals.result);
}

}  // namespace FireWire
