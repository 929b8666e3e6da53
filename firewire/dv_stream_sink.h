// Writes what the library would send over the bus for each shown frame: the frame encoded
// once as DV25 and repeated, as a device receives a still, for the length of time the
// settings ask for. Each shown frame becomes one raw DIF stream, frame-NNNNNN.dv, in a
// folder below the library's folder; the numbers go on from the highest one already there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firewire/dv_frame_encoder.h"
#include "firewire/frame_sink.h"
#include "firewire/numbered_files.h"

namespace fwsim {

class DvStreamSink : public FrameSink {
public:
    // relativeFolder has passed IsSafeRelativeFolder; seconds is within the settings' range.
    DvStreamSink(std::string relativeFolder, double seconds);

    int32_t Consume(const ShownFrame& frame, std::string& note) override;
    void DeviceRunning(bool running) override;

private:
    std::string relativeFolder_;
    double seconds_;
    std::vector<uint8_t> difFrame_;  // the last frame encoded
    DvFrameEncoder encoder_;
    NumberedFiles files_;
};

}  // namespace fwsim
