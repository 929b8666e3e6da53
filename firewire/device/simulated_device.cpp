#include "firewire/device/simulated_device.h"

#include <string>

#include "common/utf8_text.h"
#include "firewire/device/load_context.h"
#include "firewire/device/variant.h"
#include "firewire/library/device_log.h"
#include "firewire/library/device_status.h"
#include "firewire/library/library_files.h"
#include "firewire/settings/settings_file.h"
#include "interface/device_library.h"

namespace fwsim {

namespace {

constexpr int32_t kStateStopped = 0;

const char* StandardName(VideoStandard standard) {
    return standard == VideoStandard::kPal ? "PAL" : "NTSC";
}

const char* StateName(int32_t state) {
    switch (state) {
        case kStateStopped:
            return "stopped";
        case device_api::kStatePaused:
            return "paused";
        default:
            return "running";
    }
}

int LinesOf(VideoStandard standard) {
    return standard == VideoStandard::kPal ? device_api::kPalLines : device_api::kNtscLines;
}

std::string ByteArgument(const uint8_t* isNtsc) {
    return isNtsc == nullptr ? "null" : "&isNtsc=" + std::to_string(*isNtsc);
}

void LogCall(const std::string& call, int32_t status, const std::string& note) {
    std::string line = call + " -> " + DescribeStatus(status);
    if (!note.empty()) line += "; " + note;
    WriteLogLine(line);
}

DeviceSettings LoadSettings() {
    std::string text;
    std::string reason;
    std::wstring path = LibraryFolder() + common::Wide(kSettingsFileName).value_or(std::wstring());
    bool read = ReadSettingsFile(path, text, reason);
    SettingsReading reading = ReadDeviceSettings(read ? &text : nullptr, reason);
    for (const std::string& message : reading.messages) WriteLogLine(message);
    return reading.settings;
}

void LogLibraryStart() {
    std::string line = "library: simulated IEEE 1394 device";
    if (*variant::kName != '\0') line += std::string(", test variant ") + variant::kName;
    WriteLogLine(line);
    WriteLogLine(DescribeLoadingContext());
}

}  // namespace

SimulatedDevice::SimulatedDevice() {
    LogLibraryStart();
    settings_ = LoadSettings();
    reported_ = settings_.standard;
    outputs_ = std::make_unique<FrameOutputs>(settings_);
    WriteLogLine(std::string("settings: ") + StandardName(settings_.standard) + ", " +
                 (settings_.attached ? "attached" : "not attached") + ", monitor " +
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
    std::string line = call + " -> " + std::to_string(answer);
    if (answer != 0) line += std::string("; isNtsc=") + std::to_string(*isNtsc);
    WriteLogLine(line);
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
    } else if (state != kStateStopped && state != device_api::kStatePaused &&
               state != device_api::kStateRunning) {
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
        ShownFrame shown{frame, LinesOf(reported_), reported_, settings_.aspect, ++framesShown_};
        notes = "frame " + std::to_string(shown.number) + " of " + std::to_string(shown.lines) +
                " lines";
        status = outputs_->Show(shown, notes);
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

SimulatedDevice& TheDevice() {
    static SimulatedDevice device;
    return device;
}

}  // namespace fwsim
