// BT.601 colour conversion of the picture's blue, green, red bytes into the samples the DCT
// takes: studio-range Y' (16..235) and colour differences (16..240), each less 128 and
// rounded to the nearest code, so that a decoder's output can match the source codes. The
// codes are worked out in whole numbers, so that every colour gets exactly the code of the
// formula. A portable converter and SSE2 and AVX2 ones (the AVX2 one where the processor has
// it) that give the same values.
#pragma once

#include <cstdint>

#include "common/processor_variants.h"

namespace dv25 {

// Y' = 16 + 219 (0.299 R + 0.587 G + 0.114 B) / 255. With the weighted sum in thousandths,
// S = 299 R + 587 G + 114 B, that is 16 + 73 S / 85000. A colour difference is the mean over
// the four pixels it stands for of 224 (B - E) / (1.772 x 255) for Cb and 224 (R - E) /
// (1.402 x 255) for Cr, E = S / 1000; over four pixels that is 14 T / 112965 with
// T = 886 sum(B) - 587 sum(G) - 299 sum(R), and 28 U / 178755 with
// U = 701 sum(R) - 587 sum(G) - 114 sum(B). Each code is such a quotient rounded to the
// nearest, halves up: (2 n x + d) / 2 d rounded down. Luma meets exact halves (S = 42500,
// 127500, 212500); the colour differences, whose denominators are odd, never do.
constexpr int32_t kLumaRed = 299, kLumaGreen = 587, kLumaBlue = 114;
constexpr int32_t kCbRed = -299, kCbGreen = -587, kCbBlue = 886;
constexpr int32_t kCrRed = 701, kCrGreen = -587, kCrBlue = -114;
constexpr int kPixelsPerChromaSample = 4;

// A sample less 128: (numerator x + addend) / denominator rounded down, less `centre`, for
// every whole x from 0 to `largest`.
struct SampleQuotient {
    int64_t numerator, addend, denominator, largest;
    int32_t centre;
};

// Y' - 128 = (73 S + 42500) / 85000 + 16 - 128.
constexpr SampleQuotient kLumaQuotient{73, 42500, 85000, 255 * 1000, 128 - 16};

// T and U of four pixels lie within +-886 x 1020 and +-701 x 1020; these biases make them
// non-negative, and being 112 whole denominators each, come off the quotient as 112.
constexpr int32_t kCbBias = 886 * 4 * 255, kCrBias = 701 * 4 * 255;
constexpr SampleQuotient kCbQuotient{28, 112965, 225930, 2 * kCbBias, 112};
constexpr SampleQuotient kCrQuotient{56, 178755, 357510, 2 * kCrBias, 112};
static_assert(kCbQuotient.numerator * kCbBias == 112 * kCbQuotient.denominator, "whole bias");
static_assert(kCrQuotient.numerator * kCrBias == 112 * kCrQuotient.denominator, "whole bias");

constexpr int32_t SampleOf(const SampleQuotient& q, int64_t x) {
    return int32_t((q.numerator * x + q.addend) / q.denominator) - q.centre;
}

// A converter of pixels into samples; every converter gives the same values.
struct ColourConverter {
    processor::InstructionSet needs;
    const char* name() const { return processor::NameOf(needs); }
    // 4:1:1: Y' of sixteen pixels of one line (the first eight to `firstLuma`, the others
    // to `secondLuma`) and the four Cr and Cb samples they make, each of four pixels, in one
    // pass. Reads the 48 bytes of the sixteen pixels and no more.
    void (*sixteen)(const uint8_t* bgr, float* firstLuma, float* secondLuma, float* cr, float* cb);
    // 4:2:0: Y' of sixteen pixels on each of two lines (the upper line's first and second
    // eight to luma[0] and luma[1], the lower line's to luma[2] and luma[3]) and the eight Cr
    // and Cb samples they make, each of two pixels on each line, in one pass.
    void (*linePair)(const uint8_t* upper, const uint8_t* lower, float* const (&luma)[4], float* cr,
                     float* cb);
};

// The converters this processor runs: the portable one first, the one the encoder uses last.
using ColourConverters = processor::Variants<ColourConverter>;
ColourConverters RunnableColourConverters();

// The fastest runnable converter's conversions.
void LumaAndChromaOfSixteen(const uint8_t* bgr, float* firstLuma, float* secondLuma, float* cr,
                            float* cb);
void LumaAndChromaOfLinePair(const uint8_t* upper, const uint8_t* lower, float* const (&luma)[4],
                             float* cr, float* cb);

}  // namespace dv25
