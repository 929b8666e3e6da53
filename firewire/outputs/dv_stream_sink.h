// Writes what the library would send over the bus for each shown frame: the frame's DV25
// encoding repeated, as a device receives a still, for the length of time the settings ask
// for. Each shown frame becomes one raw DIF stream, frame-NNNNNN.dv, in a
// folder below the library's folder; the numbers go on from the highest one already there,
// and the folder keeps the newest keptFrames of them.
#pragma once

#include <cstdint>
#include <string>

#include "firewire/outputs/frame_sink.h"
#include "firewire/outputs/numbered_files.h"

namespace fwsim {

class DvStreamSink : public FrameSink {
public:
    // relativeFolder has passed IsSafeRelativeFolder; seconds and keptFrames are within the
    // settings' ranges.
    DvStreamSink(std::string relativeFolder, double seconds, int keptFrames);

    int32_t Consume(const ShownFrame& frame, std::string& note) override;

private:
    std::string relativeFolder_;
    double seconds_;
    NumberedFiles files_;
};

}  // namespace fwsim
