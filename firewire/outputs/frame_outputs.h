// Every output the settings ask for, fed from each shown frame: the device hands a frame
// over once, and the frame is encoded as DV at most once, for all the outputs that send DV.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "firewire/outputs/dv_frame_encoder.h"
#include "firewire/outputs/frame_sink.h"
#include "firewire/settings/device_settings.h"

namespace fwsim {

class FrameOutputs {
public:
    // `device`, when given, is the device's own output, handed each frame before the rest.
    explicit FrameOutputs(const DeviceSettings& settings,
                          std::unique_ptr<FrameSink> device = nullptr);
    FrameOutputs(const FrameOutputs&) = delete;
    FrameOutputs& operator=(const FrameOutputs&) = delete;

    // Numbers the frame FWG_ShowImage was given (its bytes in the device's layout, with the
    // standard's line count), hands it to each output in turn and writes what they noted:
    // "frame N of L lines, ...". Gives the first output's failure, or 0.
    int32_t Show(const uint8_t* bytes, VideoStandard standard, DisplayAspect aspect,
                 std::string& notes);

    // The device started running (true), or stopped or had its graph torn down (false).
    void DeviceRunning(bool running);

private:
    // Made before the outputs and so let go of after them: the outputs' threads end first.
    DvFrameEncoder encoder_;
    std::vector<std::unique_ptr<FrameSink>> sinks_;
    uint32_t framesShown_ = 0;
};

}  // namespace fwsim
