// The host's scaled reads without the host: crop a rectangle of one channel, scale it to the
// destination rectangle and write the part that lies inside the write rectangle as 8-bit
// samples. Platform-free, so it is tested and measured natively.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/processor_variants.h"
#include "host/document/scale_axis.h"
#include "interface/pixel_rect.h"

namespace stand_in {

// One channel of a document: width * height samples, top row first. 8-bit channels hold
// 0..255, 16-bit channels 0..65535.
struct SourcePlane {
    const uint16_t* samples = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int bitsPerSample = 8;
};

// Where the 8-bit samples go: origin is the sample at the write rectangle's top-left; strides
// are in bytes and may be negative.
struct TargetPlane {
    uint8_t* origin = nullptr;
    ptrdiff_t rowStride = 0;
    ptrdiff_t columnStride = 1;
};

struct ScaleRequest {
    PixelRect source;
    PixelRect destination;
    PixelRect write;
    Resampling resampling = Resampling::kSmooth;
};

enum class ScaleStatus {
    kDone,         // the written rectangle is filled (it may be empty)
    kBadSource,    // no samples, an empty document, or a depth other than 8 or 16
    kEmptySource,  // the source rectangle is empty or inverted but there is something to fill
};

// The destination samples a request fills: destination ∩ write, or all zero when that is
// empty (an empty or inverted rectangle fills nothing).
PixelRect WrittenRect(const ScaleRequest& request);
bool IsEmptyRect(const PixelRect& rect);

// Whether a request can be carried out; kDone with an empty WrittenRect means there is
// nothing to fill.
ScaleStatus CheckRequest(const SourcePlane& source, const ScaleRequest& request);

// 16-bit samples become round(v * 255 / 65535), halves rounding up.
uint8_t RoundSixteenToEight(uint32_t sample);

// Scales as a separable filter: the weights of both axes are computed once per read, in
// fixed point, from AxisContributions; then each destination row is filtered down the source
// rows and across. Agrees with the weights' exact sums to within one level. May throw
// std::bad_alloc; `written` (optional) receives the rectangle filled.
ScaleStatus ScalePlane(const SourcePlane& source, const ScaleRequest& request,
                       const TargetPlane& target, PixelRect* written = nullptr);

// The loops the two passes can take: the portable ones for every filter and SSE2 ones that
// give the same bytes for the short filters: across, up to four taps; down, two to four rows
// over eight columns or more. Other filters take the portable loops there too.
using ScaleLoops = processor::InstructionSet;
inline constexpr ScaleLoops kScaleLoops[] = {ScaleLoops::kPortable, ScaleLoops::kSse2};
static_assert(processor::InOrder(kScaleLoops), "portable first, the fastest last");

// The loops this processor runs, the portable ones first; ScalePlane takes the last.
processor::Variants<ScaleLoops> RunnableScaleLoops();

// ScalePlane with the passes taken by `loops`, so that the loops can be compared.
ScaleStatus ScalePlaneWith(ScaleLoops loops, const SourcePlane& source, const ScaleRequest& request,
                           const TargetPlane& target, PixelRect* written = nullptr);

}  // namespace stand_in
