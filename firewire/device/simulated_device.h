// The simulated IEEE 1394 device behind the five exports: an output graph that FWG_Initialize
// sets up once per process, DirectShow's states, and the sinks that take each shown frame.
#pragma once

#include <cstdint>
#include <memory>

#include "firewire/settings/device_settings.h"
#include "firewire/outputs/frame_outputs.h"

namespace fwsim {

class SimulatedDevice {
public:
    // Reads FireWire.ini and logs what it had to say about it.
    SimulatedDevice();
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    uint32_t IsGraphActive(uint8_t* isNtsc);
    int32_t Initialize(uint8_t* isNtsc);
    int32_t ChangeState(int32_t state);
    int32_t ShowImage(const uint8_t* frame);
    int32_t Terminate();

private:
    void ReportStandard(uint8_t* isNtsc);

    DeviceSettings settings_;
    std::unique_ptr<FrameOutputs> outputs_;
    bool graphBuilt_ = false;
    int32_t state_ = 0;
    // The standard the caller was last told; frames are read with its line count.
    VideoStandard reported_ = VideoStandard::kNtsc;
    uint32_t framesShown_ = 0;
};

// The one device of the process, made at the first call of an export.
SimulatedDevice& TheDevice();

}  // namespace fwsim
