// BT.601 colour conversion of the picture's blue, green, red bytes into the samples the DCT
// takes: studio-range Y' (16..235) and colour differences (16..240), each less 128 and
// rounded to the nearest code, so that a decoder's output can match the source codes. A
// portable version of each step and, where the processor has SSE2, a vector version that
// gives the same values.
#pragma once

#include <cstdint>

namespace dv25 {

// Y' = 16 + 0.256788 R + 0.504129 G + 0.097906 B, in fixed point with 15 fraction bits so
// that each product fits 16-bit multiply-adds. Green takes what red and blue leave of
// 219/255, so that the three add up to the gain of a gray and every gray gets its exact code.
constexpr int kLumaFractionBits = 15;
constexpr int16_t LumaFixed(double value) {
    return int16_t(value * (1 << kLumaFractionBits) + 0.5);
}
constexpr int16_t kLumaRed = LumaFixed(0.256788), kLumaBlue = LumaFixed(0.097906);
constexpr int16_t kLumaGreen = int16_t(LumaFixed(219.0 / 255.0) - kLumaRed - kLumaBlue);
constexpr int32_t kLumaLessCentre =
    (16 - 128) * (1 << kLumaFractionBits) + (1 << (kLumaFractionBits - 1));

// Cb = 128 - 0.148223 R - 0.290993 G + 0.439216 B, Cr = 128 + 0.439216 R - 0.367788 G -
// 0.071427 B, with 16 fraction bits: every factor is below one half, so each fits 16 bits.
// A chroma sample is the mean of the four pixels it stands for: the differences are linear,
// so the factors apply once to the sums of red, green and blue.
constexpr int kChromaFractionBits = 16;
constexpr int16_t ChromaFixed(double value) {
    return int16_t(value * (1 << kChromaFractionBits) + (value < 0 ? -0.5 : 0.5));
}
constexpr int16_t kCbRed = ChromaFixed(-0.148223), kCbGreen = ChromaFixed(-0.290993),
                  kCbBlue = ChromaFixed(0.439216);
constexpr int16_t kCrRed = ChromaFixed(0.439216), kCrGreen = ChromaFixed(-0.367788),
                  kCrBlue = ChromaFixed(-0.071427);
constexpr int kPixelsPerChromaSample = 4;
constexpr int kChromaShift = kChromaFractionBits + 2;  // the sum of four, and the factors

// 4:1:1: Y' of sixteen pixels of one line (the first eight to `firstLuma`, the others to
// `secondLuma`) and the four Cr and Cb samples they make, each of four pixels, in one pass.
void LumaAndChromaOfSixteenPortable(const uint8_t* bgr, float* firstLuma, float* secondLuma,
                                    float* cr, float* cb);
void LumaAndChromaOfSixteen(const uint8_t* bgr, float* firstLuma, float* secondLuma, float* cr,
                            float* cb);

// 4:2:0: Y' of sixteen pixels on each of two lines (the upper line's first and second eight
// to luma[0] and luma[1], the lower line's to luma[2] and luma[3]) and the eight Cr and Cb
// samples they make, each of two pixels on each line, in one pass.
void LumaAndChromaOfLinePairPortable(const uint8_t* upper, const uint8_t* lower,
                                     float* const (&luma)[4], float* cr, float* cb);
void LumaAndChromaOfLinePair(const uint8_t* upper, const uint8_t* lower, float* const (&luma)[4],
                             float* cr, float* cb);

}  // namespace dv25
