#include "firewire/dv/macroblock_sampling.h"

#include <cstddef>
#include <cstring>

#include "firewire/dv/colour_conversion.h"

namespace dv25 {
namespace {

// The picture lines a macroblock spans and the bytes it takes of each.
struct Extent {
    int lines;
    int lineBytes;
};

constexpr Extent kStripExtent = {kBlockSize, 4 * kBlockSize * 3};
constexpr Extent kSixteenExtent = {2 * kBlockSize, 2 * kBlockSize * 3};  // both 16 x 16 shapes

constexpr Extent ExtentOf(const MacroblockPlace& place) {
    return place.shape == MacroblockShape::kStrip ? kStripExtent : kSixteenExtent;
}

// The pixels of one macroblock: column 0, line 0 is its top-left pixel. Picture lines are
// stored bottom-up, so each line down is a line's bytes back. When every line of the
// macroblock repeats its first, the step is zero and the samplers work out only the first row
// of each block.
struct MacroblockView {
    const uint8_t* first;
    ptrdiff_t lineStep;

    const uint8_t* Pixel(int column, int line) const {
        return first + line * lineStep + ptrdiff_t(column) * 3;
    }
};

float* CrSamples(MacroblockPixels& pixels) { return pixels.block[kLumaBlocks].sample; }
float* CbSamples(MacroblockPixels& pixels) { return pixels.block[kLumaBlocks + 1].sample; }

// Each sampler below fills rows 0 .. rows - 1 of every block.

// 4:1:1 chroma: each sample stands for four pixels of one line.
void SampleStrip(const MacroblockView& view, int rows, MacroblockPixels& pixels) {
    constexpr int kHalf = kBlockSize / 2;
    float* cr = CrSamples(pixels);
    float* cb = CbSamples(pixels);
    for (int row = 0; row < rows; ++row) {
        const uint8_t* bgr = view.Pixel(0, row);
        const int at = row * kBlockSize;
        for (int half = 0; half < 2; ++half) {
            LumaAndChromaOfSixteen(bgr + half * 2 * kBlockSize * 3,
                                   pixels.block[2 * half].sample + at,
                                   pixels.block[2 * half + 1].sample + at, cr + at + half * kHalf,
                                   cb + at + half * kHalf);
        }
    }
}

// The right-edge macroblock is 16 x 16: Y0 top left, Y1 top right, Y2, Y3 below. Its chroma
// is 4 samples wide and 16 lines tall; the lower half goes to the right half of each chroma
// block.
void SampleRightEdge(const MacroblockView& view, int rows, MacroblockPixels& pixels) {
    constexpr int kHalf = kBlockSize / 2;
    float* cr = CrSamples(pixels);
    float* cb = CbSamples(pixels);
    for (int row = 0; row < rows; ++row) {
        const int at = row * kBlockSize;
        for (int top = 0; top < kLumaBlocks; top += 2) {
            const int chroma = at + top / 2 * kHalf;
            LumaAndChromaOfSixteen(view.Pixel(0, top / 2 * kBlockSize + row),
                                   pixels.block[top].sample + at, pixels.block[top + 1].sample + at,
                                   cr + chroma, cb + chroma);
        }
    }
}

// 16 x 16 with 4:2:0 chroma: Y0 top left, Y1 top right, Y2 and Y3 below; each chroma sample
// stands for two pixels on each of two lines. Lines go in pairs, each giving two rows of two
// luma blocks and a row of chroma. When lines repeat, the first line alone gives each block
// its first row: it is taken as both lines of one pair, the lower one standing for line 8.
void SampleSquare(const MacroblockView& view, int rows, MacroblockPixels& pixels) {
    auto row = [&pixels](int block, int at) {
        return pixels.block[block].sample + at * kBlockSize;
    };
    if (rows == 1) {
        float* const luma[4] = {row(0, 0), row(1, 0), row(2, 0), row(3, 0)};
        LumaAndChromaOfLinePair(view.Pixel(0, 0), view.Pixel(0, 0), luma, CrSamples(pixels),
                                CbSamples(pixels));
        return;
    }
    for (int pair = 0; pair < kBlockSize; ++pair) {
        const int top = pair < kBlockSize / 2 ? 0 : 2;
        const int at = 2 * pair % kBlockSize;
        float* const luma[4] = {row(top, at), row(top + 1, at), row(top, at + 1),
                                row(top + 1, at + 1)};
        LumaAndChromaOfLinePair(view.Pixel(0, 2 * pair), view.Pixel(0, 2 * pair + 1), luma,
                                CrSamples(pixels) + pair * kBlockSize,
                                CbSamples(pixels) + pair * kBlockSize);
    }
}

// Sixteen bytes, compared at once: one SSE2 instruction each where the processor has it.
typedef uint64_t Bytes16 __attribute__((vector_size(16)));

Bytes16 Load16(const uint8_t* bytes) {
    Bytes16 v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// The bits in which `count` bytes at `a` and `b` differ, ORed sixteen bytes at a time into
// one piece; `count` is a multiple of 16, as every macroblock's line is.
template <int count>
Bytes16 Difference(const uint8_t* a, const uint8_t* b) {
    static_assert(count % 16 == 0, "whole sixteen-byte pieces");
    Bytes16 differ = Load16(a) ^ Load16(b);
    for (int i = 16; i < count; i += 16) differ |= Load16(a + i) ^ Load16(b + i);
    return differ;
}

bool None(Bytes16 differ) { return (differ[0] | differ[1]) == 0; }

// Whether every line of the macroblock has the same pixels as its first, as in areas of one
// colour and vertical stripes such as colour bars. Most macroblocks of detailed pictures
// differ already on their second line; past it the lines' differences are gathered and
// tested once.
template <const Extent& extent>
bool LinesRepeatIn(const MacroblockView& view) {
    const uint8_t* first = view.Pixel(0, 0);
    if (!None(Difference<extent.lineBytes>(view.Pixel(0, 1), first))) return false;
    Bytes16 differ = {};
    for (int line = 2; line < extent.lines; ++line) {
        differ |= Difference<extent.lineBytes>(view.Pixel(0, line), first);
    }
    return None(differ);
}

bool LinesRepeat(const MacroblockView& view, MacroblockShape shape) {
    if (shape == MacroblockShape::kStrip) return LinesRepeatIn<kStripExtent>(view);
    return LinesRepeatIn<kSixteenExtent>(view);
}

MacroblockView ViewOf(const uint8_t* picture, System system, const MacroblockPlace& place) {
    const uint8_t* first = picture +
                           size_t(PictureLines(system) - 1 - place.y) * kPictureLineBytes +
                           size_t(place.x) * 3;
    return {first, -ptrdiff_t(kPictureLineBytes)};
}

}  // namespace

void SampleMacroblock(const uint8_t* picture, System system, const MacroblockPlace& place,
                      MacroblockPixels& pixels) {
    MacroblockView view = ViewOf(picture, system, place);
    int rows = kBlockSize;
    if (LinesRepeat(view, place.shape)) {
        view.lineStep = 0;
        rows = 1;
    }
    switch (place.shape) {
        case MacroblockShape::kStrip:
            SampleStrip(view, rows, pixels);
            break;
        case MacroblockShape::kRightEdge:
            SampleRightEdge(view, rows, pixels);
            break;
        case MacroblockShape::kSquare:
            SampleSquare(view, rows, pixels);
            break;
    }
    pixels.rowsRepeat = rows == 1;
}

void PrefetchMacroblock(const uint8_t* picture, System system, const MacroblockPlace& place) {
    const MacroblockView view = ViewOf(picture, system, place);
    const Extent extent = ExtentOf(place);
    const int lastByte = extent.lineBytes - 1;
    for (int line = 0; line < extent.lines; ++line) {
        const uint8_t* first = view.Pixel(0, line);
        __builtin_prefetch(first);
        __builtin_prefetch(first + lastByte / 2);
        __builtin_prefetch(first + lastByte);
    }
}

}  // namespace dv25
