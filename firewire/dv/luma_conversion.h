// BT.601 studio-range Y' of eight pixels of blue, green, red bytes, less 128: the one step
// of the colour conversion that touches every pixel. A portable version and, where the
// processor has SSE2, a vector version that gives the same values.
#pragma once

#include <cstdint>

namespace dv25 {

// Y' = 16 + 0.256788 R + 0.504129 G + 0.097906 B, in fixed point with 15 fraction bits so
// that each product fits 16-bit multiply-adds, rounded to the nearest code. Green takes what
// red and blue leave of 219/255, so that the three add up to the gain of a gray and every
// gray gets its exact code.
constexpr int kLumaFractionBits = 15;
constexpr int16_t LumaFixed(double value) {
    return int16_t(value * (1 << kLumaFractionBits) + 0.5);
}
constexpr int16_t kLumaRed = LumaFixed(0.256788), kLumaBlue = LumaFixed(0.097906);
constexpr int16_t kLumaGreen = int16_t(LumaFixed(219.0 / 255.0) - kLumaRed - kLumaBlue);
constexpr int32_t kLumaLessCentre =
    (16 - 128) * (1 << kLumaFractionBits) + (1 << (kLumaFractionBits - 1));

void LumaOfEightPortable(const uint8_t* bgr, float* out);

// Reads exactly the 24 bytes of the eight pixels.
void LumaOfEight(const uint8_t* bgr, float* out);

}  // namespace dv25
