#include "firewire/dv/macroblock_sampling.h"

#include <algorithm>
#include <cstring>

#include "firewire/dv/colour_conversion.h"

namespace dv25 {
namespace {

// The picture lines a macroblock spans and the bytes it takes of each.
struct Extent {
    int lines;
    int lineBytes;
};

Extent ExtentOf(const MacroblockPlace& place) {
    const bool strip = place.shape == MacroblockShape::kStrip;
    return {strip ? kBlockSize : 2 * kBlockSize, (strip ? 4 : 2) * kBlockSize * 3};
}

struct PictureView {
    const uint8_t* picture;
    int lines;

    // Lines are stored bottom-up.
    const uint8_t* Pixel(int x, int y) const {
        return picture + size_t(lines - 1 - y) * kPictureLineBytes + size_t(x) * 3;
    }
};

float* CrSamples(MacroblockPixels& pixels) { return pixels.block[kLumaBlocks].sample; }
float* CbSamples(MacroblockPixels& pixels) { return pixels.block[kLumaBlocks + 1].sample; }

// 4:1:1 chroma: each sample stands for four pixels of one line.
void SampleStrip(const PictureView& view, const MacroblockPlace& place, MacroblockPixels& pixels) {
    constexpr int kHalf = kBlockSize / 2;
    float* cr = CrSamples(pixels);
    float* cb = CbSamples(pixels);
    for (int line = 0; line < kBlockSize; ++line) {
        const uint8_t* bgr = view.Pixel(place.x, place.y + line);
        const int at = line * kBlockSize;
        for (int half = 0; half < 2; ++half) {
            LumaAndChromaOfSixteen(bgr + half * 2 * kBlockSize * 3,
                                   pixels.block[2 * half].sample + at,
                                   pixels.block[2 * half + 1].sample + at, cr + at + half * kHalf,
                                   cb + at + half * kHalf);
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

// The right-edge macroblock is 16 x 16: Y0 top left, Y1 top right, Y2, Y3 below. Its chroma
// is 4 samples wide and 16 lines tall; the lower half goes to the right half of each chroma
// block.
void SampleRightEdge(const PictureView& view, const MacroblockPlace& place,
                     MacroblockPixels& pixels) {
    constexpr int kHalf = kBlockSize / 2;
    float* cr = CrSamples(pixels);
    float* cb = CbSamples(pixels);
    for (int line = 0; line < 2 * kBlockSize; ++line) {
        const int top = line < kBlockSize ? 0 : 2;
        const int at = (line % kBlockSize) * kBlockSize;
        const int chroma = at + (line < kBlockSize ? 0 : kHalf);
        LumaAndChromaOfSixteen(view.Pixel(place.x, place.y + line), pixels.block[top].sample + at,
                               pixels.block[top + 1].sample + at, cr + chroma, cb + chroma);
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
        ChromaOfLinePair(upper, lower, cr + line * kBlockSize, cb + line * kBlockSize);
    }
}

uint64_t LoadWord(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Compares eight bytes at a time; the last word overlaps the one before when `count` (at
// least 8) is not a multiple of 8.
bool SameBytes(const uint8_t* a, const uint8_t* b, int count) {
    uint64_t differ = LoadWord(a + count - 8) ^ LoadWord(b + count - 8);
    for (int i = 0; i + 8 <= count; i += 8) differ |= LoadWord(a + i) ^ LoadWord(b + i);
    return differ == 0;
}

// Whether every pixel of the macroblock has the first one's colour: its first line equals
// itself shifted by one pixel, and every other line equals the first.
bool IsUniform(const PictureView& view, const MacroblockPlace& place) {
    const Extent extent = ExtentOf(place);
    const uint8_t* first = view.Pixel(place.x, place.y);
    if (!SameBytes(first, first + 3, extent.lineBytes - 3)) return false;
    for (int line = 1; line < extent.lines; ++line) {
        if (!SameBytes(view.Pixel(place.x, place.y + line), first, extent.lineBytes)) return false;
    }
    return true;
}

// A macroblock of one colour: the samples of its first sixteen pixels fill every block, the
// same values that sampling each pixel would give.
void FillUniform(const PictureView& view, const MacroblockPlace& place, MacroblockPixels& pixels) {
    float luma[2 * kBlockSize], cr[kBlockSize / 2], cb[kBlockSize / 2];
    LumaAndChromaOfSixteen(view.Pixel(place.x, place.y), luma, luma + kBlockSize, cr, cb);
    for (int i = 0; i < kLumaBlocks; ++i) {
        std::fill_n(pixels.block[i].sample, kBlockSamples, luma[0]);
    }
    std::fill_n(CrSamples(pixels), kBlockSamples, cr[0]);
    std::fill_n(CbSamples(pixels), kBlockSamples, cb[0]);
}

}  // namespace

void SampleMacroblock(const uint8_t* picture, System system, const MacroblockPlace& place,
                      MacroblockPixels& pixels) {
    const PictureView view{picture, PictureLines(system)};
    if (IsUniform(view, place)) {
        FillUniform(view, place, pixels);
        return;
    }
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

void PrefetchMacroblock(const uint8_t* picture, System system, const MacroblockPlace& place) {
    const PictureView view{picture, PictureLines(system)};
    const Extent extent = ExtentOf(place);
    const int lastByte = extent.lineBytes - 1;
    for (int line = 0; line < extent.lines; ++line) {
        const uint8_t* first = view.Pixel(place.x, place.y + line);
        __builtin_prefetch(first);
        __builtin_prefetch(first + lastByte / 2);
        __builtin_prefetch(first + lastByte);
    }
}

}  // namespace dv25
