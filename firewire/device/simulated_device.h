// The simulated IEEE 1394 device behind the five exports: an output graph that FWG_Initialize
// sets up once per process, DirectShow's states, and the sinks that take each shown frame.
#pragma once

#include <cstdint>
#include <memory>

#include "firewire/device/device.h"
#include "firewire/outputs/frame_outputs.h"
#include "firewire/settings/device_settings.h"

namespace fwsim {

class SimulatedDevice : public Device {
public:
    explicit SimulatedDevice(const DeviceSettings& settings);

    uint32_t IsGraphActive(uint8_t* isNtsc) override;
    int32_t Initialize(uint8_t* isNtsc) override;
    int32_t ChangeState(int32_t state) override;
    int32_t ShowImage(const uint8_t* frame) override;
    int32_t Terminate() override;

private:
    void ReportStandard(uint8_t* isNtsc);

    DeviceSettings settings_;
    std::unique_ptr<FrameOutputs> outputs_;
    bool graphBuilt_ = false;
    int32_t state_ = 0;
    // The standard the caller was last told; frames are read with its line count.
    VideoStandard reported_ = VideoStandard::kNtsc;
};

}  // namespace fwsim
