// Where a shown frame goes. The device hands every frame that FWG_ShowImage receives to each
// sink its settings ask for (the monitor window, the BMP folder, ...); a new kind of output
// is one more FrameSink and one more line in MakeFrameSinks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "firewire/settings/device_settings.h"
#include "interface/device_library.h"

namespace fwsim {

class DvEncoding;

// The lines of a frame of the standard: 480 for NTSC, 576 for PAL.
inline int LinesOf(VideoStandard standard) {
    return standard == VideoStandard::kPal ? device_api::kPalLines : device_api::kNtscLines;
}

struct ShownFrame {
    // lines × 2160 bytes: 720 pixels of blue, green, red, the bottom line first. The bytes
    // belong to the caller and are gone once Consume returns.
    const uint8_t* bytes = nullptr;
    int lines = 0;
    VideoStandard standard = VideoStandard::kNtsc;
    DisplayAspect aspect = DisplayAspect::kStandard;
    uint32_t number = 0;  // 1 for the first frame shown in this process
    // The frame as one DV25 frame, encoded when the first output asks and shared by the rest.
    DvEncoding* dv = nullptr;
};

class FrameSink {
public:
    FrameSink() = default;
    virtual ~FrameSink() = default;
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    // Copies whatever it keeps. Gives a status (0 when the frame was taken) and may leave a
    // short note for the log, such as the file it wrote.
    virtual int32_t Consume(const ShownFrame& frame, std::string& note) = 0;

    // The device started running (true), or stopped or had its graph torn down (false); a
    // pause changes neither. A sink that keeps threads starts or ends them here.
    virtual void DeviceRunning(bool /*running*/) {}
};

std::vector<std::unique_ptr<FrameSink>> MakeFrameSinks(const DeviceSettings& settings);

}  // namespace fwsim
