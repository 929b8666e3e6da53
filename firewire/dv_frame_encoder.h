// A shown frame encoded as one DV25 frame by the encoder pool, which the device keeps from
// its first DV frame until it stops.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/frame_sink.h"

namespace fwsim {

dv25::System SystemOf(VideoStandard standard);

class DvFrameEncoder {
public:
    DvFrameEncoder();
    ~DvFrameEncoder();
    DvFrameEncoder(const DvFrameEncoder&) = delete;
    DvFrameEncoder& operator=(const DvFrameEncoder&) = delete;

    // Fills `dif` (FrameBytes of the frame's system) with the frame encoded at its aspect.
    // False when the encoder refused it or some segment did not fit.
    bool Encode(const ShownFrame& frame, std::vector<uint8_t>& dif, dv25::EncodeReport& report);

    // Ends the pool's workers; the next frame starts them again.
    void Stop();

private:
    struct Workers;
    std::unique_ptr<Workers> workers_;
};

}  // namespace fwsim
