#include "firewire/outputs/dv_frame_encoder.h"

#include <new>
#include <utility>

#include "firewire/dv/parallel_encode.h"
#include "firewire/library/module_pin.h"

namespace fwsim {

namespace {

dv25::AspectRatio AspectOf(DisplayAspect aspect) {
    return aspect == DisplayAspect::kWidescreen ? dv25::AspectRatio::k16x9
                                                : dv25::AspectRatio::k4x3;
}

}  // namespace

dv25::System SystemOf(VideoStandard standard) {
    return standard == VideoStandard::kPal ? dv25::System::k625_50 : dv25::System::k525_60;
}

// The pin is made first and so let go of last, once the workers have ended.
struct DvFrameEncoder::Workers {
    ModulePin pin;
    dv25::EncoderPool pool;
};

DvFrameEncoder::DvFrameEncoder() = default;
DvFrameEncoder::~DvFrameEncoder() { LeaveToTheProcessEnd(workers_); }

bool DvFrameEncoder::Encode(const ShownFrame& frame, std::vector<uint8_t>& dif,
                            dv25::EncodeReport& report) {
    const dv25::System system = SystemOf(frame.standard);
    dif.resize(dv25::FrameBytes(system));
    const dv25::ByteSpan out(dif.data(), dif.size());
    if (!workers_) {
        // Without memory for the pool, the calling thread encodes alone.
        workers_.reset(new (std::nothrow) Workers);
    }
    const bool encoded =
        workers_ ? workers_->pool.Encode(frame.bytes, system, AspectOf(frame.aspect), out, &report)
                 : dv25::EncodeFrame(frame.bytes, system, AspectOf(frame.aspect), out, &report);
    ++framesEncoded_;
    return encoded && report.overflowingSegments == 0;
}

void DvFrameEncoder::Stop() { workers_.reset(); }

DvEncoding::DvEncoding(DvFrameEncoder& encoder, const ShownFrame& frame)
    : encoder_(encoder), frame_(frame) {}

DvFrame DvEncoding::Frame() {
    if (!tried_) {
        tried_ = true;
        auto dif = std::make_shared<std::vector<uint8_t>>();
        if (encoder_.Encode(frame_, *dif, report_)) dif_ = std::move(dif);
    }
    return dif_;
}

}  // namespace fwsim
