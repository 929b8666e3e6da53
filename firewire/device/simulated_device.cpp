#include "firewire/device/simulated_device.h"

#include <string>

#include "firewire/device/device_calls.h"
#include "firewire/device/variant.h"
#include "firewire/library/device_log.h"
#include "firewire/library/device_status.h"
#include "interface/device_library.h"

namespace fwsim {

SimulatedDevice::SimulatedDevice(const DeviceSettings& settings) : settings_(settings) {
    reported_ = settings_.standard;
    outputs_ = std::make_unique<FrameOutputs>(settings_);
    WriteLogLine(std::string("settings: simulated device, ") + StandardName(settings_.standard) +
                 ", " + (settings_.attached ? "attached" : "not attached") + ", monitor " +
                 (settings_.monitor ? "on" : "off") + ", frames folder " +
                 (settings_.framesFolder.empty() ? "none" : settings_.framesFolder) +
                 ", DV folder " + (settings_.dvFolder.empty() ? "none" : settings_.dvFolder));
}

void SimulatedDevice::ReportStandard(uint8_t* isNtsc) {
    if (!variant::kStandardUntouched) *isNtsc = settings_.standard == VideoStandard::kNtsc;
    reported_ = *isNtsc != 0 ? VideoStandard::kNtsc : VideoStandard::kPal;
}

uint32_t SimulatedDevice::IsGraphActive(uint8_t* isNtsc) {
    std::string call = "FWG_IsGraphActive(" + ByteArgument(isNtsc) + ")";
    uint32_t answer = 0;
    if (graphBuilt_ && isNtsc != nullptr) {
        ReportStandard(isNtsc);
        answer = variant::kGraphActiveIs256 ? 256 : 1;
    }
    LogGraphActive(call, answer, isNtsc);
    return answer;
}

int32_t SimulatedDevice::Initialize(uint8_t* isNtsc) {
    std::string call = "FWG_Initialize(" + ByteArgument(isNtsc) + ")";
    int32_t status = kOk;
    std::string note;
    if (isNtsc == nullptr) {
        status = kPointer;
    } else if (variant::kInitializeFails) {
        status = kGraphCannotConnect;
    } else if (!settings_.attached) {
        status = kDeviceNotConnected;
        note = "no device on the bus";
    } else {
        if (!graphBuilt_) state_ = kStateStopped;
        graphBuilt_ = true;
        ReportStandard(isNtsc);
        note = std::string("isNtsc=") + std::to_string(*isNtsc) + " " +
               StandardName(settings_.standard) + " device";
    }
    LogCall(call, status, note);
    return status;
}

int32_t SimulatedDevice::ChangeState(int32_t state) {
    std::string call = "FWG_ChangeState(" + std::to_string(state) + ")";
    int32_t status = kOk;
    if (variant::kStateFailsLowWordZero) {
        status = kLowWordZero;
    } else if (!graphBuilt_) {
        status = kGraphNotBuilt;
    } else if (!IsKnownState(state)) {
        status = kInvalidArgument;
    } else if (variant::kPauseFails && state == device_api::kStatePaused) {
        status = kWrongState;
    } else {
        state_ = state;
        if (state != device_api::kStatePaused)
            outputs_->DeviceRunning(state == device_api::kStateRunning);
    }
    LogCall(call, status, status == kOk ? StateName(state_) : "");
    return status;
}

int32_t SimulatedDevice::ShowImage(const uint8_t* frame) {
    std::string call = "FWG_ShowImage(frame)";
    int32_t status = kOk;
    std::string notes;
    if (frame == nullptr) {
        status = kPointer;
    } else if (!graphBuilt_) {
        status = kGraphNotBuilt;
    } else if (state_ != device_api::kStateRunning) {
        status = kGraphNotRunning;
    } else if (variant::kShowFailsLowWordZero) {
        status = kLowWordZero;
    } else {
        status = outputs_->Show(frame, reported_, settings_.aspect, notes);
    }
    LogCall(call, status, notes);
    return status;
}

int32_t SimulatedDevice::Terminate() {
    graphBuilt_ = false;
    state_ = kStateStopped;
    outputs_->DeviceRunning(false);
    LogCall("FWG_Terminate()", kOk, "graph torn down");
    return kOk;
}

}  // namespace fwsim
