// Whether a document's pixel aspect ratio suits the device setting. Platform-free.
#pragma once

#include <cmath>
#include <cstdint>

namespace pixel_aspect {

// The ratio of a document made for each device setting, NTSC then PAL, 4:3 then 16:9. The
// values are the four-decimal ones users' documents have always been compared with (0.8999,
// not 0.9), so a document that passed before still passes.
constexpr double kExpected[2][2] = {{0.8999, 1.1999}, {1.0659, 1.4199}};
constexpr double kTolerance = 0.05;
// The ratio the preview uses when the document's own is not applied.
constexpr double kNotApplied = 1.0;
constexpr double kFixedPointUnit = 1.0 / 65536.0;

// Any non-zero mode counts as PAL and any non-zero aspect ratio as 16:9, so that no value a
// record can hold reads outside the table.
constexpr double ExpectedPixelAspect(int32_t outputMode, int32_t aspectRatio) {
    return kExpected[outputMode != 0 ? 1 : 0][aspectRatio != 0 ? 1 : 0];
}

constexpr double FromFixedPoint(int32_t ratio) { return double(ratio) * kFixedPointUnit; }

// A difference of exactly the tolerance suits, and so does a ratio that is not a number.
inline bool RatiosDiffer(double ratio, double expected) {
    return std::fabs(ratio - expected) > kTolerance;
}

}  // namespace pixel_aspect
