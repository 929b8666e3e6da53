#include "firewire/dv/macroblock_sampling.h"

#include "firewire/dv/luma_conversion.h"

namespace dv25 {
namespace {

// BT.601 R'G'B' (0..255) to colour differences (16..240), in fixed point with 16 fraction
// bits (Y' (16..235) is LumaOfEight's). Samples are 8-bit codes: a decoder's output can match
// the source codes exactly only if the encoder codes the rounded values.
constexpr int kFractionBits = 16;
constexpr int32_t Fixed(double value) { return int32_t(value * (1 << kFractionBits) + 0.5); }
constexpr int32_t kCbR = -Fixed(0.148223), kCbG = -Fixed(0.290993), kCbB = Fixed(0.439216);
constexpr int32_t kCrR = Fixed(0.439216), kCrG = -Fixed(0.367788), kCrB = -Fixed(0.071427);

struct PictureView {
    const uint8_t* picture;
    int lines;

    // Lines are stored bottom-up.
    const uint8_t* Pixel(int x, int y) const {
        return picture + size_t(lines - 1 - y) * kPictureLineBytes + size_t(x) * 3;
    }
};

// Red, green and blue summed over the luma positions one chroma sample stands for: the
// colour differences are linear in them, so each chroma sample takes one product per channel
// and still equals the mean of the pixels' own fixed-point values.
struct ColourSum {
    int32_t r = 0, g = 0, b = 0;
};

void AddPixels(const uint8_t* bgr, int count, ColourSum& sum) {
    for (int i = 0; i < count; ++i, bgr += 3) {
        sum.r += bgr[2];
        sum.g += bgr[1];
        sum.b += bgr[0];
    }
}

// The mean of the pixels in `sum` (2^countBits of them) as Cr and Cb codes less 128,
// rounded to the nearest code.
void ChromaOfSum(const ColourSum& sum, int countBits, float& cr, float& cb) {
    const int shift = kFractionBits + countBits;
    const int32_t half = 1 << (shift - 1);
    cr = float((kCrR * sum.r + kCrG * sum.g + kCrB * sum.b + half) >> shift);
    cb = float((kCbR * sum.r + kCbG * sum.g + kCbB * sum.b + half) >> shift);
}

float* CrSamples(MacroblockPixels& pixels) { return pixels.block[kLumaBlocks].sample; }
float* CbSamples(MacroblockPixels& pixels) { return pixels.block[kLumaBlocks + 1].sample; }

// 4:1:1 chroma: each sample stands for four pixels of one line.
constexpr int kPixelsPer411Sample = 4;

void SampleStrip(const PictureView& view, const MacroblockPlace& place, MacroblockPixels& pixels) {
    float* cr = CrSamples(pixels);
    float* cb = CbSamples(pixels);
    for (int line = 0; line < kBlockSize; ++line) {
        const uint8_t* bgr = view.Pixel(place.x, place.y + line);
        for (int b = 0; b < kLumaBlocks; ++b) {
            LumaOfEight(bgr + b * kBlockSize * 3, pixels.block[b].sample + line * kBlockSize);
        }
        for (int column = 0; column < kBlockSize; ++column) {
            ColourSum sum;
            AddPixels(bgr + column * kPixelsPer411Sample * 3, kPixelsPer411Sample, sum);
            ChromaOfSum(sum, 2, cr[line * kBlockSize + column], cb[line * kBlockSize + column]);
        }
    }
}

// The four luma blocks of a 16 x 16 macroblock: Y0 top left, Y1 top right, Y2, Y3 below.
void SampleSquareLuma(const PictureView& view, const MacroblockPlace& place,
                      MacroblockPixels& pixels) {
    for (int line = 0; line < 2 * kBlockSize; ++line) {
        const uint8_t* bgr = view.Pixel(place.x, place.y + line);
        const int top = line < kBlockSize ? 0 : 2;
        float* out = pixels.block[top].sample + (line % kBlockSize) * kBlockSize;
        LumaOfEight(bgr, out);
        LumaOfEight(bgr + kBlockSize * 3,
                    pixels.block[top + 1].sample + (line % kBlockSize) * kBlockSize);
    }
}

// The right-edge macroblock's chroma is 4 samples wide and 16 lines tall; its lower half
// goes to the right half of each chroma block.
void SampleRightEdge(const PictureView& view, const MacroblockPlace& place,
                     MacroblockPixels& pixels) {
    SampleSquareLuma(view, place, pixels);
    constexpr int kHalf = kBlockSize / 2;
    float* cr = CrSamples(pixels);
    float* cb = CbSamples(pixels);
    for (int line = 0; line < 2 * kBlockSize; ++line) {
        const uint8_t* bgr = view.Pixel(place.x, place.y + line);
        for (int column = 0; column < kHalf; ++column) {
            const int index =
                (line % kBlockSize) * kBlockSize + column + (line < kBlockSize ? 0 : kHalf);
            ColourSum sum;
            AddPixels(bgr + column * kPixelsPer411Sample * 3, kPixelsPer411Sample, sum);
            ChromaOfSum(sum, 2, cr[index], cb[index]);
        }
    }
}

// 4:2:0 chroma: each sample stands for two pixels on each of two lines.
void SampleSquare(const PictureView& view, const MacroblockPlace& place, MacroblockPixels& pixels) {
    SampleSquareLuma(view, place, pixels);
    float* cr = CrSamples(pixels);
    float* cb = CbSamples(pixels);
    for (int line = 0; line < kBlockSize; ++line) {
        const uint8_t* upper = view.Pixel(place.x, place.y + 2 * line);
        const uint8_t* lower = view.Pixel(place.x, place.y + 2 * line + 1);
        for (int column = 0; column < kBlockSize; ++column) {
            ColourSum sum;
            AddPixels(upper + column * 2 * 3, 2, sum);
            AddPixels(lower + column * 2 * 3, 2, sum);
            ChromaOfSum(sum, 2, cr[line * kBlockSize + column], cb[line * kBlockSize + column]);
        }
    }
}

}  // namespace

void SampleMacroblock(const uint8_t* picture, System system, const MacroblockPlace& place,
                      MacroblockPixels& pixels) {
    const PictureView view{picture, PictureLines(system)};
    switch (place.shape) {
        case MacroblockShape::kStrip:
            SampleStrip(view, place, pixels);
            break;
        case MacroblockShape::kRightEdge:
            SampleRightEdge(view, place, pixels);
            break;
        case MacroblockShape::kSquare:
            SampleSquare(view, place, pixels);
            break;
    }
}

}  // namespace dv25
