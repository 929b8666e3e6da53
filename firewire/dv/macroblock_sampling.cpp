#include "firewire/dv/macroblock_sampling.h"

#include "firewire/dv/colour_conversion.h"

namespace dv25 {
namespace {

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

void PrefetchMacroblock(const uint8_t* picture, System system, const MacroblockPlace& place) {
    const PictureView view{picture, PictureLines(system)};
    const bool strip = place.shape == MacroblockShape::kStrip;
    const int lines = strip ? kBlockSize : 2 * kBlockSize;
    const int lastByte = (strip ? 4 : 2) * kBlockSize * 3 - 1;
    for (int line = 0; line < lines; ++line) {
        const uint8_t* first = view.Pixel(place.x, place.y + line);
        __builtin_prefetch(first);
        __builtin_prefetch(first + lastByte / 2);
        __builtin_prefetch(first + lastByte);
    }
}

}  // namespace dv25
