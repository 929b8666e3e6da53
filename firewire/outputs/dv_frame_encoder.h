// A shown frame encoded as one DV25 frame by the encoder pool, which the device keeps from
// its first DV frame until it stops. Every output that sends DV shares the one encoding of
// each frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/outputs/frame_sink.h"

namespace fwsim {

dv25::System SystemOf(VideoStandard standard);

using DvFrame = std::shared_ptr<const std::vector<uint8_t>>;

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

    // Frames encoded since the device was made, for the log.
    uint32_t framesEncoded() const { return framesEncoded_; }

private:
    struct Workers;
    std::unique_ptr<Workers> workers_;
    uint32_t framesEncoded_ = 0;
};

// One shown frame's DV25 encoding: made by the first output that asks for it, then handed to
// every other as the same bytes.
class DvEncoding {
public:
    DvEncoding(DvFrameEncoder& encoder, const ShownFrame& frame);
    DvEncoding(const DvEncoding&) = delete;
    DvEncoding& operator=(const DvEncoding&) = delete;

    // A new buffer for each frame, since the live stream may still be sending the last one;
    // null when the frame could not be encoded.
    DvFrame Frame();
    // What the encoder said of the frame; valid once Frame has been asked.
    const dv25::EncodeReport& report() const { return report_; }

private:
    DvFrameEncoder& encoder_;
    const ShownFrame& frame_;
    bool tried_ = false;
    DvFrame dif_;
    dv25::EncodeReport report_;
};

}  // namespace fwsim
