#include "firewire/dv/macroblock_sampling.h"

namespace dv25 {
namespace {

// BT.601 R'G'B' (0..255) to studio-range Y' (16..235) and colour differences (16..240), in
// fixed point with 16 fraction bits. Samples are 8-bit codes: a decoder's output can match
// the source codes exactly only if the encoder codes the rounded values.
constexpr int kFractionBits = 16;
constexpr int32_t Fixed(double value) { return int32_t(value * (1 << kFractionBits) + 0.5); }
constexpr int32_t kYr = Fixed(0.256788), kYg = Fixed(0.504129), kYb = Fixed(0.097906);
constexpr int32_t kCbR = -Fixed(0.148223), kCbG = -Fixed(0.290993), kCbB = Fixed(0.439216);
constexpr int32_t kCrR = Fixed(0.439216), kCrG = -Fixed(0.367788), kCrB = -Fixed(0.071427);
constexpr int32_t kLumaOffset = (16 - 128) * (1 << kFractionBits) + (1 << (kFractionBits - 1));

struct PictureView {
    const uint8_t* picture;
    int lines;

    // Lines are stored bottom-up.
    const uint8_t* Pixel(int x, int y) const {
        return picture + size_t(lines - 1 - y) * kPictureLineBytes + size_t(x) * 3;
    }
};

// Y' less 128, rounded to the nearest code.
int LumaLessCentre(const uint8_t* bgr) {
    return (kLumaOffset + kYr * bgr[2] + kYg * bgr[1] + kYb * bgr[0]) >> kFractionBits;
}

int32_t CrFixed(const uint8_t* bgr) { return kCrR * bgr[2] + kCrG * bgr[1] + kCrB * bgr[0]; }
int32_t CbFixed(const uint8_t* bgr) { return kCbR * bgr[2] + kCbG * bgr[1] + kCbB * bgr[0]; }

// The mean of `count` fixed-point colour differences (count a power of two, 2^countBits),
// rounded to the nearest code.
float MeanCode(int32_t sum, int countBits) {
    const int shift = kFractionBits + countBits;
    return float((sum + (1 << (shift - 1))) >> shift);
}

void SampleLumaBlock(const PictureView& view, int x, int y, PixelBlock& block) {
    for (int line = 0; line < kBlockSize; ++line) {
        const uint8_t* bgr = view.Pixel(x, y + line);
        float* out = block.sample + line * kBlockSize;
        for (int column = 0; column < kBlockSize; ++column, bgr += 3) {
            out[column] = float(LumaLessCentre(bgr));
        }
    }
}

// Chroma filters. Each chroma sample is the mean of the luma positions it stands for, so
// that a flat area keeps its exact colour and no sample reaches outside its macroblock.
void Mean411(const PictureView& view, int chromaColumn, int y, float& cr, float& cb) {
    const uint8_t* bgr = view.Pixel(chromaColumn * 4, y);
    int32_t sumCr = 0, sumCb = 0;
    for (int i = 0; i < 4; ++i, bgr += 3) {
        sumCr += CrFixed(bgr);
        sumCb += CbFixed(bgr);
    }
    cr = MeanCode(sumCr, 2);
    cb = MeanCode(sumCb, 2);
}

void Mean420(const PictureView& view, int chromaColumn, int chromaLine, float& cr, float& cb) {
    int32_t sumCr = 0, sumCb = 0;
    for (int dy = 0; dy < 2; ++dy) {
        const uint8_t* bgr = view.Pixel(chromaColumn * 2, chromaLine * 2 + dy);
        for (int dx = 0; dx < 2; ++dx, bgr += 3) {
            sumCr += CrFixed(bgr);
            sumCb += CbFixed(bgr);
        }
    }
    cr = MeanCode(sumCr, 2);
    cb = MeanCode(sumCb, 2);
}

float* CrSamples(MacroblockPixels& pixels) { return pixels.block[kLumaBlocks].sample; }
float* CbSamples(MacroblockPixels& pixels) { return pixels.block[kLumaBlocks + 1].sample; }

void SampleStrip(const PictureView& view, const MacroblockPlace& place,
                 MacroblockPixels& pixels) {
    for (int b = 0; b < kLumaBlocks; ++b) {
        SampleLumaBlock(view, place.x + b * kBlockSize, place.y, pixels.block[b]);
    }
    float* cr = CrSamples(pixels);
    float* cb = CbSamples(pixels);
    for (int line = 0; line < kBlockSize; ++line) {
        for (int column = 0; column < kBlockSize; ++column) {
            const int index = line * kBlockSize + column;
            Mean411(view, place.x / 4 + column, place.y + line, cr[index], cb[index]);
        }
    }
}

// The right-edge macroblock's chroma is 4 samples wide and 16 lines tall; its lower half
// goes to the right half of each chroma block.
void SampleRightEdge(const PictureView& view, const MacroblockPlace& place,
                     MacroblockPixels& pixels) {
    for (int b = 0; b < kLumaBlocks; ++b) {
        SampleLumaBlock(view, place.x + (b % 2) * kBlockSize, place.y + (b / 2) * kBlockSize,
                        pixels.block[b]);
    }
    constexpr int kHalf = kBlockSize / 2;
    float* cr = CrSamples(pixels);
    float* cb = CbSamples(pixels);
    for (int line = 0; line < 2 * kBlockSize; ++line) {
        for (int column = 0; column < kHalf; ++column) {
            const int index = (line % kBlockSize) * kBlockSize + column +
                              (line < kBlockSize ? 0 : kHalf);
            Mean411(view, place.x / 4 + column, place.y + line, cr[index], cb[index]);
        }
    }
}

void SampleSquare(const PictureView& view, const MacroblockPlace& place,
                  MacroblockPixels& pixels) {
    for (int b = 0; b < kLumaBlocks; ++b) {
        SampleLumaBlock(view, place.x + (b % 2) * kBlockSize, place.y + (b / 2) * kBlockSize,
                        pixels.block[b]);
    }
    float* cr = CrSamples(pixels);
    float* cb = CbSamples(pixels);
    for (int line = 0; line < kBlockSize; ++line) {
        for (int column = 0; column < kBlockSize; ++column) {
            const int index = line * kBlockSize + column;
            Mean420(view, place.x / 2 + column, place.y / 2 + line, cr[index], cb[index]);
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
