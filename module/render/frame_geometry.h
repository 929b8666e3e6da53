// Where the document lands in the device frame: the part of the document that is read
// (source) and the size the host scales it to (destination). Platform-free, so the exact
// double arithmetic can be checked natively and in the 32-bit build alike.
#pragma once

#include <cstdint>
#include <optional>

#include "interface/pixel_rect.h"

namespace frame_math {

// The settings and document facts the geometry depends on, as plain values.
struct GeometryInputs {
    int16_t columns = 0;
    int16_t rows = 0;
    // The document's pixel aspect ratio as 16.16; empty when it is not applied.
    std::optional<int32_t> pixelAspect;
    int32_t outputMode = 0;   // 0 NTSC, otherwise PAL
    uint8_t aspectRatio = 0;  // 0 Standard (4:3), otherwise Widescreen (16:9)
    int32_t imageSize = 0;    // 0 Do Not Scale, otherwise Scale to Fit
    int32_t placement = 0;    // index into the placement list of the aspect ratio
};

struct FrameGeometry {
    PixelRect source{};
    PixelRect destination{};
};

// The two-decimal rounding of the correction ratio, in place. Defined for finite values
// from 0 up to 2^31; anything else is left as it is.
void RoundRatio(double& x);

// The whole length when it fits the limit, otherwise its centred part of the limit's length
// (the odd pixel goes to the end).
void CenterSpan(int32_t length, int32_t limit, int32_t& start, int32_t& end);

// Device lines for an output mode.
int32_t FrameLines(int32_t outputMode);

// Both rectangles. A document with no rows or no columns gives empty rectangles, so the
// frame comes out all gray and no buffer is sized from a negative extent.
FrameGeometry ComputeGeometry(const GeometryInputs& inputs);

}  // namespace frame_math
