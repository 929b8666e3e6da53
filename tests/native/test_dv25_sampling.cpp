// The sampling of one macroblock into its six blocks, against a reference worked out pixel by
// pixel from where each sample lies in the picture: for every macroblock shape, on pictures of
// one colour (which the sampler may take as a whole) and with a single byte of the macroblock
// changed (which it must not), and whether it reports the blocks' rows as repeating.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "firewire/dv/macroblock_sampling.h"
#include "tests/native/test_dv25_pictures.h"

namespace {

using dv25::MacroblockPlace;
using dv25::MacroblockShape;
using dv25::System;
using dv25_test::Rgb;

constexpr int kLineBytes = dv25::kPictureLineBytes;

struct TestPicture {
    System system;
    std::vector<uint8_t> bytes;  // exactly the picture: reading past it is a fault ASan sees

    uint8_t* Pixel(int x, int y) {
        return &bytes[size_t(dv25::PictureLines(system) - 1 - y) * kLineBytes + size_t(x) * 3];
    }
};

// Columns of `colour`, every `period`-th of them (from the first) white: one colour when the
// period is 0.
TestPicture Columns(System system, Rgb colour, int period) {
    TestPicture picture{system, std::vector<uint8_t>(dv25::PictureBytes(system))};
    for (size_t i = 0; i < picture.bytes.size(); i += 3) {
        const bool white = period > 0 && i / 3 % dv25::kPictureWidth % size_t(period) == 0;
        picture.bytes[i] = white ? 255 : colour.b;
        picture.bytes[i + 1] = white ? 255 : colour.g;
        picture.bytes[i + 2] = white ? 255 : colour.r;
    }
    return picture;
}

// Y' of one pixel, and Cr and Cb of the four pixels a chroma sample stands for: BT.601's
// studio-range codes, less 128, which the colour conversion gives exactly.
Rgb ColourAt(const uint8_t* bgr) { return {bgr[2], bgr[1], bgr[0]}; }

float LumaOf(const uint8_t* bgr) {
    return float(dv25_test::StudioCode(dv25_test::StudioLuma(ColourAt(bgr)))) - 128.0f;
}

struct Chroma {
    float cr, cb;
};

Chroma ChromaOf(const uint8_t* const (&four)[4]) {
    dv25_test::StudioChroma chroma;
    for (const uint8_t* pixel : four) chroma.Add(ColourAt(pixel));
    return {float(dv25_test::StudioCode(chroma.Cr())) - 128.0f,
            float(dv25_test::StudioCode(chroma.Cb())) - 128.0f};
}

// Where sample (u, v) of each block comes from. Strips: four luma blocks side by side, each
// chroma sample four pixels of one line. The 16 x 16 shapes: Y0 top left, Y1 top right, Y2
// and Y3 below; at the right edge each chroma sample is four pixels of one line, the lower
// eight lines in the right half of the block; elsewhere two pixels on each of two lines.
dv25::MacroblockPixels Reference(TestPicture& picture, const MacroblockPlace& place) {
    dv25::MacroblockPixels pixels{};
    const bool strip = place.shape == MacroblockShape::kStrip;
    for (int b = 0; b < dv25::kLumaBlocks; ++b) {
        const int left = place.x + (strip ? 8 * b : 8 * (b % 2));
        const int top = place.y + (strip ? 0 : 8 * (b / 2));
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) {
                pixels.block[b].sample[8 * v + u] = LumaOf(picture.Pixel(left + u, top + v));
            }
        }
    }
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            const uint8_t* four[4];
            if (place.shape == MacroblockShape::kSquare) {
                for (int i = 0; i < 4; ++i) {
                    four[i] = picture.Pixel(place.x + 2 * u + i % 2, place.y + 2 * v + i / 2);
                }
            } else {
                const int column = strip ? u : u % 4;
                const int line = strip || u < 4 ? v : v + 8;
                for (int i = 0; i < 4; ++i) {
                    four[i] = picture.Pixel(place.x + 4 * column + i, place.y + line);
                }
            }
            const Chroma chroma = ChromaOf(four);
            pixels.block[dv25::kLumaBlocks].sample[8 * v + u] = chroma.cr;
            pixels.block[dv25::kLumaBlocks + 1].sample[8 * v + u] = chroma.cb;
        }
    }
    return pixels;
}

struct Shape {
    System system;
    MacroblockPlace place;
    int width, lines;
};

// Each shape at the picture's corners, the last bytes of the picture included (its top line
// is stored last).
const Shape kShapes[] = {
    {System::k525_60, {0, 0, MacroblockShape::kStrip}, 32, 8},
    {System::k525_60, {672, 472, MacroblockShape::kStrip}, 32, 8},
    {System::k525_60, {352, 0, MacroblockShape::kStrip}, 32, 8},
    {System::k525_60, {704, 0, MacroblockShape::kRightEdge}, 16, 16},
    {System::k525_60, {704, 464, MacroblockShape::kRightEdge}, 16, 16},
    {System::k625_50, {0, 0, MacroblockShape::kSquare}, 16, 16},
    {System::k625_50, {704, 0, MacroblockShape::kSquare}, 16, 16},
    {System::k625_50, {320, 560, MacroblockShape::kSquare}, 16, 16},
};

const Rgb kColours[] = {{0, 0, 0},   {255, 255, 255}, {130, 130, 130}, {191, 191, 0},
                        {255, 0, 0}, {0, 0, 255},     {12, 200, 77},   {0, 255, 1}};

// Pixels of the macroblock to change: its corners, the pixels next to them and the middle.
// In each coordinate 0, 1 and 2 stand for the first, the second and the middle pixel, -1 and
// -2 for the last and the one before it.
struct Spot {
    int x, y;
};
const Spot kInside[] = {{0, 0},   {1, 0}, {-1, 0}, {-2, 0}, {0, -1},
                        {-1, -1}, {2, 2}, {0, 1},  {-1, 1}};

int Resolve(int spot, int size) {
    if (spot == 2) return size / 2;
    return spot >= 0 ? spot : size + spot;
}

// Adds 128 to one channel of the pixel at `spot` (which moves its Y' by 10 codes or more),
// or of its column on every line of the macroblock (which leaves each line like the others,
// but no longer of one colour); a second call undoes the first.
void Flip(TestPicture& picture, const Shape& shape, const Spot& spot, int channel,
          bool wholeColumn) {
    const int x = shape.place.x + Resolve(spot.x, shape.width);
    const int y = Resolve(spot.y, shape.lines);
    for (int line = 0; line < shape.lines; ++line) {
        if (wholeColumn || line == y) picture.Pixel(x, shape.place.y + line)[channel] += 128;
    }
}

// The sampler says the rows repeat exactly when the macroblock's lines are alike.
void ExpectRowsRepeat(const dv25::MacroblockPixels& got, bool linesAlike, const std::string& what) {
    ASSERT_EQ(got.rowsRepeat, linesAlike) << what;
}

// The blocks the sampled ones stand for: when the rows repeat only the first row of each is
// filled, and it stands for all eight, which is what the transform of repeated rows counts on.
dv25::MacroblockPixels StoodFor(const dv25::MacroblockPixels& sampled) {
    dv25::MacroblockPixels pixels = sampled;
    if (!pixels.rowsRepeat) return pixels;
    for (dv25::PixelBlock& block : pixels.block) {
        for (int row = 1; row < dv25::kBlockSize; ++row) {
            std::copy_n(block.sample, dv25::kBlockSize, block.sample + row * dv25::kBlockSize);
        }
    }
    return pixels;
}

void ExpectSameSamples(const dv25::MacroblockPixels& got, const dv25::MacroblockPixels& want,
                       const std::string& what) {
    for (int b = 0; b < dv25::kBlocksPerMacroblock; ++b) {
        for (int s = 0; s < dv25::kBlockSamples; ++s) {
            ASSERT_EQ(got.block[b].sample[s], want.block[b].sample[s])
                << what << ", block " << b << " sample " << s;
        }
    }
}

std::string Describe(const Shape& shape, const Rgb& colour) {
    return std::string(dv25_test::SystemName(shape.system)) + " macroblock at " +
           std::to_string(shape.place.x) + "," + std::to_string(shape.place.y) + ", colour " +
           std::to_string(colour.r) + "/" + std::to_string(colour.g) + "/" +
           std::to_string(colour.b);
}

// Samples the sampler leaves as they were keep a value no pixel gives.
dv25::MacroblockPixels Sampled(TestPicture& picture, const MacroblockPlace& place) {
    dv25::MacroblockPixels pixels;
    for (dv25::PixelBlock& block : pixels.block)
        std::fill_n(block.sample, dv25::kBlockSamples, 999.0f);
    dv25::SampleMacroblock(picture.bytes.data(), picture.system, place, pixels);
    return pixels;
}

TEST(Dv25Sampling, MacroblocksOfOneColourAndWithOneByteChangedMatchTheReference) {
    for (const Shape& shape : kShapes) {
        for (const Rgb& colour : kColours) {
            const std::string what = Describe(shape, colour);
            for (const int period : {2, 3, 4}) {
                TestPicture columns = Columns(shape.system, colour, period);
                const std::string where =
                    what + ", white every " + std::to_string(period) + " columns";
                const dv25::MacroblockPixels sampled = Sampled(columns, shape.place);
                ExpectSameSamples(StoodFor(sampled), Reference(columns, shape.place), where);
                ExpectRowsRepeat(sampled, true, where);
            }
            TestPicture picture = Columns(shape.system, colour, 0);
            const dv25::MacroblockPixels sampled = Sampled(picture, shape.place);
            ExpectSameSamples(StoodFor(sampled), Reference(picture, shape.place),
                              what + ", one colour");
            ExpectRowsRepeat(sampled, true, what + ", one colour");
            for (const Spot& spot : kInside) {
                for (int channel = 0; channel < 3; ++channel) {
                    for (const bool wholeColumn : {false, true}) {
                        Flip(picture, shape, spot, channel, wholeColumn);
                        const std::string where = what + ", spot " + std::to_string(spot.x) + "," +
                                                  std::to_string(spot.y) + " channel " +
                                                  std::to_string(channel) +
                                                  (wholeColumn ? " on every line" : "");
                        const dv25::MacroblockPixels changed = Sampled(picture, shape.place);
                        ExpectSameSamples(StoodFor(changed), Reference(picture, shape.place),
                                          where);
                        ExpectRowsRepeat(changed, wholeColumn, where);
                        Flip(picture, shape, spot, channel, wholeColumn);
                    }
                }
            }
        }
    }
}

}  // namespace
