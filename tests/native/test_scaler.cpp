// The stand-in host's scaled reads: cropping, scaling, 16-to-8-bit rounding, and never a byte
// outside the write rectangle nor a sample outside the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/document/scaler.h"
#include "tests/shared/scaler_reference.h"

namespace stand_in {
namespace {

// The byte that stands for "never written", 238 in decimal. A test that asks whether a byte
// changed needs samples that cannot come out as 238; tests that compare exact values can use the
// full range.
constexpr uint8_t kGuard = 0xEE;

// A document channel that owns its samples, row after row without padding. Both depths are held in
// 16-bit elements, so an 8-bit plane can also carry values past 255, which the loop tests rely on.
struct Plane {
    int32_t width;
    int32_t height;
    int bits;
    std::vector<uint16_t> samples;

    // The result points into samples, so the plane must outlive it and samples must not be resized
    // while it is in use.
    SourcePlane source() const { return {samples.data(), width, height, bits}; }
    // Takes x before y, the reverse of GuardedTarget::at, and does no range check: callers clamp
    // or stay inside the plane.
    uint16_t at(int32_t x, int32_t y) const {
        return samples[size_t(y) * size_t(width) + size_t(x)];
    }
};

// Calls sample once for each position, left to right and top to bottom, so a callback that draws
// from a random generator fills the plane in a fixed order. The value is cut to 16 bits but not
// limited to the plane's depth.
Plane MakePlane(int32_t width, int32_t height, int bits,
                const std::function<uint32_t(int32_t, int32_t)>& sample) {
    Plane plane{width, height, bits, std::vector<uint16_t>(size_t(width) * size_t(height))};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            plane.samples[size_t(y) * size_t(width) + size_t(x)] = uint16_t(sample(x, y));
    return plane;
}

// The same seed gives the same plane on each run, so a failure can be repeated. The values span
// the whole depth and can equal kGuard, so use this plane where results are compared with expected
// values, not where a byte must merely have changed.
Plane RandomPlane(int32_t width, int32_t height, int bits, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> value(0, bits == 8 ? 255 : 65535);
    return MakePlane(width, height, bits, [&](int32_t, int32_t) { return value(random); });
}

// Samples from 1 to 200, so that no result can be mistaken for an untouched guard byte.
Plane RandomPlaneBelowGuard(int32_t width, int32_t height, uint32_t seed) {
    // Zero is left out as well as the values near the guard. Averages of such samples also stay
    // between 1 and 200, so scaling cannot produce 238 from them.
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> value(1, 200);
    // Ties the limit of 200 above to kGuard: choosing a lower guard byte stops the build instead
    // of weakening the tests that look for untouched bytes.
    static_assert(kGuard > 200, "guard bytes lie above every sample");
    return MakePlane(width, height, 8, [&](int32_t, int32_t) { return value(random); });
}

// PixelRect lists top, left, bottom, right, so {0, 0, 23, 37} is 37 wide and 23 high. Inverted
// rectangles give a negative result, which the caller must handle. The 32-bit difference has to
// fit, so the source that spans the whole integer range is not measured with these.
int32_t Width(const PixelRect& r) { return r.right - r.left; }
int32_t Height(const PixelRect& r) { return r.bottom - r.top; }

// The write rectangle's memory with a margin of guard bytes on every side; samples may be
// spread out (columnStride) and rows padded or stored bottom-up.
class GuardedTarget {
public:
    // The memory is sized for the write rectangle, not the destination, so a scaler that wrote the
    // whole destination would run into the margins or over the wrong samples.
    GuardedTarget(const PixelRect& write, int columnStride = 1, int rowPadding = 0,
                  bool bottomUp = false)
        : write_(write), columnStride_(columnStride) {
        // An inverted or empty write rectangle counts as no columns or no rows. {8, 8, 0, 0}
        // leaves just the two margins, 128 guard bytes, all of which must stay as they are.
        const int64_t rowBytes = int64_t(std::max(Width(write), 0)) * columnStride + rowPadding;
        rowBytes_ = rowBytes;
        const int64_t rows = std::max(Height(write), 0);
        bytes_.assign(size_t(rowBytes * rows + 2 * kMargin), kGuard);
        rowStride_ = bottomUp ? -rowBytes : rowBytes;
        // Bottom-up, the first row lies last in memory and the stride is negative. For {5, 5, 60,
        // 100} with a column stride of 3 and a padding of 1, a row takes 95 * 3 + 1 = 286 bytes;
        // the 55 rows put the origin at 64 + 286 * 54 = 15508, and the row after it starts at
        // 15222.
        originOffset_ = kMargin + (bottomUp && rows > 0 ? rowBytes * (rows - 1) : 0);
    }

    // The plane's first address is the write rectangle's top left sample, whatever its coordinates
    // are. It points into bytes_, so it is valid only while this object lives.
    TargetPlane plane() {
        return {bytes_.data() + originOffset_, ptrdiff_t(rowStride_), ptrdiff_t(columnStride_)};
    }
    // The byte of the write rectangle's sample (y, x), in rectangle coordinates.
    size_t IndexOf(int32_t y, int32_t x) const {
        // Coordinates are taken relative to the rectangle before they are multiplied, so a
        // rectangle at the ends of the 32-bit range still gives a small index. The same formula
        // serves both row directions because rowStride_ carries the sign.
        return size_t(originOffset_ + int64_t(y - write_.top) * rowStride_ +
                      int64_t(x - write_.left) * columnStride_);
    }
    // Takes y before x, in the destination's coordinates rather than from 0.
    uint8_t at(int32_t y, int32_t x) const { return bytes_[IndexOf(y, x)]; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    // A write that strays by up to 64 bytes before or after the rows lands inside the vector,
    // where it shows as a changed guard byte.
    static constexpr int64_t kMargin = 64;
    PixelRect write_;
    int columnStride_;
    int64_t rowBytes_ = 0;
    int64_t rowStride_ = 0;
    int64_t originOffset_ = 0;
    std::vector<uint8_t> bytes_;
};

// Every byte outside `written` keeps its guard value; every byte inside changed.
void ExpectOnlyWritten(const GuardedTarget& target, const PixelRect& written) {
    // Only the sample bytes themselves are marked. The bytes between spread-out columns, the row
    // padding and both margins stay unmarked, so a write to a neighbouring lane is caught like a
    // write outside the rectangle.
    std::vector<bool> inside(target.bytes().size(), false);
    for (int32_t y = written.top; y < written.bottom; ++y)
        for (int32_t x = written.left; x < written.right; ++x) inside[target.IndexOf(y, x)] = true;
    for (size_t i = 0; i < inside.size(); ++i) {
        if (inside[i]) {
            // This holds only if no correct result equals kGuard, so the plane must come from
            // RandomPlaneBelowGuard.
            EXPECT_NE(target.bytes()[i], kGuard) << "byte " << i << " not written";
        } else {
            ASSERT_EQ(target.bytes()[i], kGuard) << "byte " << i << " written outside "
                                                 << "the written rectangle";
        }
    }
}

// Reads through ScalePlane, which is not told which loops to use; the tests that compare sets of
// loops call ScalePlaneWith instead. The written rectangle is optional and is asked for only where
// a test checks it.
ScaleStatus Scale(const Plane& plane, const ScaleRequest& request, GuardedTarget& target,
                  PixelRect* written = nullptr) {
    return ScalePlane(plane.source(), request, target.plane(), written);
}

// ---- Equal sizes --------------------------------------------------------------------------

struct CopyCase {
    const char* name;
    int32_t width, height;
    int bits;
    PixelRect source, destination;
    Resampling resampling;
};

// With source and destination of equal size no sample may be blended, even with kSmooth, so the
// comparison is exact. The destinations away from the origin, one of them at negative coordinates,
// show that only the offset between the rectangles matters.
TEST(ScalerCopy, EqualSizesCopyTheSourceRectangle) {
    const CopyCase cases[] = {
        {"whole document", 37, 23, 8, {0, 0, 23, 37}, {0, 0, 23, 37}, Resampling::kSmooth},
        {"centre crop, destination not at origin",
         60,
         40,
         8,
         {5, 7, 35, 47},
         {252, 312, 282, 352},
         Resampling::kSmooth},
        {"negative destination",
         20,
         20,
         8,
         {2, 3, 12, 13},
         {-100, -50, -90, -40},
         Resampling::kSmooth},
        {"nearest", 31, 17, 8, {1, 2, 16, 30}, {0, 0, 15, 28}, Resampling::kNearest},
        {"one sample", 5, 5, 8, {4, 4, 5, 5}, {0, 0, 1, 1}, Resampling::kSmooth},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Plane plane = RandomPlane(c.width, c.height, c.bits, 7);
        GuardedTarget target(c.destination);
        ASSERT_EQ(Scale(plane, {c.source, c.destination, c.destination, c.resampling}, target),
                  ScaleStatus::kDone);
        // Each destination sample maps back by its offset from the top left corner. In the centre
        // crop, row 252, column 312 is source row 5, column 7, and the last one, row 281, column
        // 351, is row 34, column 46.
        for (int32_t y = c.destination.top; y < c.destination.bottom; ++y)
            for (int32_t x = c.destination.left; x < c.destination.right; ++x)
                ASSERT_EQ(target.at(y, x), plane.at(c.source.left + x - c.destination.left,
                                                    c.source.top + y - c.destination.top))
                    << "at " << y << ", " << x;
    }
}

// ---- 16-bit to 8-bit ----------------------------------------------------------------------

TEST(ScalerSixteenBit, SamplesRoundToNearestEightBitValue) {
    struct Case {
        uint16_t sample;
        uint8_t expected;
    };
    // v * 255 / 65535 = v / 257: 255 is 0.992 (truncation would give 0), 128 is 0.498,
    // 129 is 0.502, 385 is 1.498, 386 is 1.502, 65406 is 254.498, 65407 is 254.502.
    const Case cases[] = {{0, 0},       {128, 0},     {129, 1},     {255, 1},
                          {256, 1},     {385, 1},     {386, 2},     {32767, 127},
                          {32768, 128}, {65406, 254}, {65407, 255}, {65535, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        // A plane of one value gives that value wherever it is read, so the result depends on the
        // rounding alone.
        const Plane plane = MakePlane(3, 2, 16, [&](int32_t, int32_t) { return c.sample; });
        GuardedTarget target({0, 0, 2, 3});
        ASSERT_EQ(Scale(plane, {{0, 0, 2, 3}, {0, 0, 2, 3}, {0, 0, 2, 3}}, target),
                  ScaleStatus::kDone);
        // The last sample of the two rows of three is read, and the same value is then asked of
        // RoundSixteenToEight directly: the scaler's own path and the helper must round alike.
        EXPECT_EQ(target.at(1, 2), c.expected);
        EXPECT_EQ(RoundSixteenToEight(c.sample), c.expected);
    }
}

TEST(ScalerSixteenBit, EveryValueRoundsAsTheRealQuotient) {
    // The 256 by 256 samples hold each 16-bit value exactly once, as y * 256 + x, and the
    // equal-size read leaves only the conversion to test.
    const Plane plane = MakePlane(256, 256, 16, [](int32_t x, int32_t y) { return y * 256 + x; });
    const PixelRect all{0, 0, 256, 256};
    GuardedTarget target(all);
    ASSERT_EQ(Scale(plane, {all, all, all}, target), ScaleStatus::kDone);
    // Adding 0.5 and taking the floor rounds to nearest. No tie can arise: the quotient is v /
    // 257, and as 257 is odd it never ends in exactly one half.
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
            ASSERT_EQ(target.at(y, x), uint8_t(std::floor((y * 256 + x) * 255.0 / 65535.0 + 0.5)))
                << "sample " << y * 256 + x;
}

// ---- Reduction ----------------------------------------------------------------------------

struct ReductionCase {
    const char* name;
    int bits;
    // Source samples for each destination sample, across and down; a factor of 1 leaves that axis
    // at its size.
    int32_t factorX, factorY;
    std::function<uint32_t(int32_t, int32_t)> pattern;
};

// Reducing by whole factors, each destination sample is the rounded mean of its block.
TEST(ScalerReduction, WholeFactorsGiveTheBlockMean) {
    const ReductionCase cases[] = {
        {"checkerboard 2:1", 8, 2, 2, [](int32_t x, int32_t y) { return (x + y) % 2 ? 255 : 0; }},
        {"16-bit checkerboard 2:1", 16, 2, 2,
         [](int32_t x, int32_t y) { return (x + y) % 2 ? 65535 : 0; }},
        {"stripes 3:1 across", 8, 3, 1, [](int32_t x, int32_t) { return x % 3 == 2 ? 255 : 0; }},
        {"thin lines 4:1 down", 8, 1, 4, [](int32_t, int32_t y) { return y % 4 == 0 ? 255 : 0; }},
        {"noise 5:3", 8, 5, 3, [](int32_t x, int32_t y) { return (x * 7919 + y * 104729) % 256; }},
        {"16-bit noise 8:8", 16, 8, 8,
         [](int32_t x, int32_t y) { return (x * 7919 + y * 104729) % 65536; }},
    };
    for (const ReductionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t outW = 12, outH = 10;
        // The plane is an exact multiple of the 12 by 10 result, 60 by 30 for the 5:3 case, so the
        // blocks meet at whole samples and no sample is shared between two of them.
        const Plane plane = MakePlane(outW * c.factorX, outH * c.factorY, c.bits, c.pattern);
        const PixelRect source{0, 0, plane.height, plane.width};
        const PixelRect destination{0, 0, outH, outW};
        GuardedTarget target(destination);
        ASSERT_EQ(Scale(plane, {source, destination, destination}, target), ScaleStatus::kDone);
        const double maxValue = c.bits == 8 ? 255.0 : 65535.0;
        for (int32_t y = 0; y < outH; ++y) {
            for (int32_t x = 0; x < outW; ++x) {
                double sum = 0;
                for (int32_t j = 0; j < c.factorY; ++j)
                    for (int32_t i = 0; i < c.factorX; ++i)
                        sum += plane.at(x * c.factorX + i, y * c.factorY + j);
                // The mean is brought to 8-bit units without rounding first. Rounding a 16-bit
                // mean to a whole sample and then again to 8 bits could move a result by one
                // level.
                const double mean = sum / (c.factorX * c.factorY) * 255.0 / maxValue;
                // Half a level is all that rounding may cost. The checkerboards have a mean of
                // 127.5, so both 127 and 128 pass, with 1e-9 for the error of the doubles; the 4:1
                // lines have 63.75, so only 64 does.
                ASSERT_NEAR(target.at(y, x), mean, 0.5 + 1e-9) << "at " << y << ", " << x;
            }
        }
    }
}

// A fine pattern reduced by a fraction must not alias into bands: every destination sample
// averages what it covers, so a half-and-half pattern stays near mid-gray everywhere.
TEST(ScalerReduction, FractionalReductionOfFinePatternStaysUniform) {
    // 700 to 301 columns is about 2.33 to one and 300 to 131 rows about 2.29, so the edges of what
    // a sample covers fall at a different place in the pattern each time.
    const Plane plane =
        MakePlane(700, 300, 8, [](int32_t x, int32_t y) { return (x + y) % 2 ? 255 : 0; });
    const PixelRect destination{0, 0, 131, 301};
    GuardedTarget target(destination);
    ASSERT_EQ(Scale(plane, {{0, 0, 300, 700}, destination, destination}, target),
              ScaleStatus::kDone);
    // The partly covered samples at the edges shift the mean a little, so 108 to 147 is allowed.
    // Picking single samples would give 0 or 255 and fail at once.
    for (int32_t y = 0; y < 131; ++y)
        for (int32_t x = 0; x < 301; ++x) ASSERT_NEAR(target.at(y, x), 127.5, 20.0);
}

// ---- Enlargement --------------------------------------------------------------------------

// Bilinear or better reproduces a linear ramp between the first and last sample centres.
TEST(ScalerEnlargement, LinearRampStaysLinear) {
    struct Case {
        const char* name;
        int32_t sourceWidth, destWidth;
        int bits;
        uint32_t step;  // between neighbouring samples, in 8-bit units
    };
    const Case cases[] = {{"2x", 20, 40, 8, 12},
                          {"3.7x", 10, 37, 8, 25},
                          {"1.1x", 100, 110, 8, 2},
                          {"16-bit 4x", 16, 64, 16, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 16-bit step is 257 times the 8-bit one, because v * 257 converts back to exactly v.
        // The ramps end below the top of their range, the highest at 19 * 12 = 228, so no value is
        // cut off.
        const uint32_t unit = c.bits == 8 ? c.step : c.step * 257;
        const Plane plane =
            MakePlane(c.sourceWidth, 3, c.bits, [&](int32_t x, int32_t) { return x * unit; });
        const PixelRect destination{0, 0, 3, c.destWidth};
        GuardedTarget target(destination);
        ASSERT_EQ(Scale(plane, {{0, 0, 3, c.sourceWidth}, destination, destination}, target),
                  ScaleStatus::kDone);
        const double scale = double(c.sourceWidth) / c.destWidth;
        for (int32_t x = 0; x < c.destWidth; ++x) {
            // Sample centres lie at half positions. For 20 to 40 columns, column 1 is 1.5 * 0.5 -
            // 0.5 = 0.25 of the way from the first sample to the second, so 3 with a step of 12.
            // Column 0 gives -0.25 and column 39 gives 19.25, which are held at 0 and 19, where
            // the ramp ends.
            const double u = (x + 0.5) * scale - 0.5;
            const double clamped = std::min(std::max(u, 0.0), c.sourceWidth - 1.0);
            // Half a level is for rounding to a byte, and the further 1/128 is all the error the
            // interpolation may add. The middle row is read; the three rows are equal and are not
            // scaled.
            EXPECT_NEAR(target.at(1, x), clamped * c.step, 0.5 + 1.0 / 128) << "column " << x;
        }
    }
}

// Colour-table indices must never mix: nearest neighbour gives only values the source has.
TEST(ScalerNearest, IndicesAreNeverBlended) {
    // The two values lie far apart, so a blend such as their mean of 101.5 cannot be mistaken for
    // either of them.
    const Plane plane =
        MakePlane(17, 13, 8, [](int32_t x, int32_t y) { return (x / 2 + y) % 2 ? 200 : 3; });
    // One destination is smaller than the 17 by 13 plane, one is larger, and one is 11 by 9 away
    // from the origin.
    const PixelRect destinations[] = {{0, 0, 5, 7}, {0, 0, 40, 51}, {10, 20, 19, 31}};
    for (const PixelRect& d : destinations) {
        GuardedTarget target(d);
        ASSERT_EQ(Scale(plane, {{0, 0, 13, 17}, d, d, Resampling::kNearest}, target),
                  ScaleStatus::kDone);
        for (int32_t y = d.top; y < d.bottom; ++y)
            for (int32_t x = d.left; x < d.right; ++x)
                ASSERT_TRUE(target.at(y, x) == 3 || target.at(y, x) == 200) << int(target.at(y, x));
    }
}

// ---- The write rectangle and the memory layout --------------------------------------------

struct WriteCase {
    const char* name;
    PixelRect source, destination, write;
    // Bytes from one sample to the next in a row: 4 writes one lane of a four-byte pixel and must
    // leave the other three alone.
    int columnStride;
    // Bytes added after each row's samples. With 90 columns at a stride of 4 and a padding of 12,
    // rows start 372 bytes apart.
    int rowPadding;
    bool bottomUp;
};

TEST(ScalerWriteRect, NeverWritesOutsideTheWriteRectangle) {
    const WriteCase cases[] = {
        {"write equals destination", {0, 0, 50, 80}, {0, 0, 25, 40}, {0, 0, 25, 40}, 1, 0, false},
        {"write inside destination", {0, 0, 50, 80}, {0, 0, 25, 40}, {3, 5, 20, 33}, 1, 0, false},
        {"write larger than destination",
         {0, 0, 50, 80},
         {10, 10, 20, 30},
         {0, 0, 30, 50},
         1,
         0,
         false},
        {"write overlapping a corner",
         {0, 0, 50, 80},
         {0, 0, 40, 60},
         {30, 50, 45, 70},
         1,
         0,
         false},
        {"one lane of four, padded rows",
         {0, 0, 50, 80},
         {0, 0, 30, 90},
         {0, 0, 30, 90},
         4,
         12,
         false},
        {"bottom-up rows", {0, 0, 50, 80}, {0, 0, 70, 110}, {5, 5, 60, 100}, 3, 1, true},
        {"enlarge into part", {2, 2, 9, 9}, {0, 0, 64, 64}, {17, 3, 33, 61}, 2, 0, false},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One plane and seed serve all the cases, and 80 by 50 holds each of their sources, so
        // only the rectangles and the layout vary.
        const Plane plane = RandomPlaneBelowGuard(80, 50, 11);
        GuardedTarget target(c.write, c.columnStride, c.rowPadding, c.bottomUp);
        PixelRect written{};
        ASSERT_EQ(Scale(plane, {c.source, c.destination, c.write}, target, &written),
                  ScaleStatus::kDone);
        // Only the overlap of destination and write rectangle may be written. In the corner case,
        // {0, 0, 40, 60} and {30, 50, 45, 70} meet in {30, 50, 40, 60}, and the reported rectangle
        // must say exactly that.
        const PixelRect expected{std::max(c.destination.top, c.write.top),
                                 std::max(c.destination.left, c.write.left),
                                 std::min(c.destination.bottom, c.write.bottom),
                                 std::min(c.destination.right, c.write.right)};
        EXPECT_EQ(written.top, expected.top);
        EXPECT_EQ(written.left, expected.left);
        EXPECT_EQ(written.bottom, expected.bottom);
        EXPECT_EQ(written.right, expected.right);
        // Checked against the overlap worked out here, not against what the scaler reported, so a
        // wrong report cannot hide a wrong write.
        ExpectOnlyWritten(target, expected);
    }
}

// A part of the destination is the same part of the whole destination.
TEST(ScalerWriteRect, PartialWriteMatchesTheWholeRead) {
    const Plane plane = RandomPlane(123, 77, 16, 5);
    const PixelRect source{3, 9, 70, 120};
    const PixelRect destination{0, 0, 45, 71};
    // The part starts at row 11, column 13. Its samples must still be placed by the whole
    // destination: if the mapping restarted at the part, its first sample would show the source's
    // top left corner.
    const PixelRect part{11, 13, 31, 50};
    GuardedTarget whole(destination);
    // A different stride, padding and row direction, so the two buffers cannot be compared byte by
    // byte; at() looks up the same destination coordinates in each.
    GuardedTarget partial(part, 2, 5, true);
    ASSERT_EQ(Scale(plane, {source, destination, destination}, whole), ScaleStatus::kDone);
    ASSERT_EQ(Scale(plane, {source, destination, part}, partial), ScaleStatus::kDone);
    for (int32_t y = part.top; y < part.bottom; ++y)
        for (int32_t x = part.left; x < part.right; ++x)
            ASSERT_EQ(partial.at(y, x), whole.at(y, x)) << "at " << y << ", " << x;
}

// ---- Odd rectangles -----------------------------------------------------------------------

struct OddCase {
    const char* name;
    PixelRect source, destination, write;
    ScaleStatus status;
    // Separate from the status, because having nothing to write is a success: an empty destination
    // gives kDone with no byte written, while an empty source gives kEmptySource.
    bool writes;
};

TEST(ScalerOddRectangles, AreClampedOrRefused) {
    // The source that spans the 32-bit range is 4294967295 samples wide, more than a 32-bit
    // difference can hold. The far destination is only 4 rows by 6 columns, but its coordinates
    // touch both limits, so sums made from them are what it tests.
    const OddCase cases[] = {
        {"empty destination",
         {0, 0, 8, 8},
         {0, 0, 0, 16},
         {0, 0, 1, 16},
         ScaleStatus::kDone,
         false},
        {"inverted destination",
         {0, 0, 8, 8},
         {5, 5, 2, 9},
         {0, 0, 9, 9},
         ScaleStatus::kDone,
         false},
        {"write disjoint from destination",
         {0, 0, 8, 8},
         {0, 0, 8, 8},
         {20, 20, 30, 30},
         ScaleStatus::kDone,
         false},
        {"inverted write", {0, 0, 8, 8}, {0, 0, 8, 8}, {8, 8, 0, 0}, ScaleStatus::kDone, false},
        {"empty source",
         {3, 3, 3, 7},
         {0, 0, 8, 8},
         {0, 0, 8, 8},
         ScaleStatus::kEmptySource,
         false},
        {"inverted source",
         {6, 6, 2, 2},
         {0, 0, 8, 8},
         {0, 0, 8, 8},
         ScaleStatus::kEmptySource,
         false},
        {"source hanging off every side",
         {-5, -5, 13, 13},
         {0, 0, 18, 18},
         {0, 0, 18, 18},
         ScaleStatus::kDone,
         true},
        {"source wholly outside",
         {100, 100, 110, 120},
         {0, 0, 5, 5},
         {0, 0, 5, 5},
         ScaleStatus::kDone,
         true},
        {"source spanning the whole 32-bit range",
         {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
         {0, 0, 9, 9},
         {0, 0, 9, 9},
         ScaleStatus::kDone,
         true},
        {"destination far from origin",
         {0, 0, 8, 8},
         {INT32_MAX - 4, INT32_MIN, INT32_MAX, INT32_MIN + 6},
         {INT32_MAX - 4, INT32_MIN, INT32_MAX, INT32_MIN + 6},
         ScaleStatus::kDone,
         true},
    };
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Plane plane = RandomPlaneBelowGuard(8, 8, 3);
        GuardedTarget target(c.write);
        GuardedTarget reference(c.write);
        // Starts as an empty rectangle, so a case that writes passes the check below only if the
        // read fills it in.
        PixelRect written{1, 1, 1, 1};
        EXPECT_EQ(Scale(plane, {c.source, c.destination, c.write}, target, &written), c.status);
        // The plain reference gets the same request and must give the same status, so both agree
        // on what is refused and not just on the samples.
        EXPECT_EQ(scaler_reference::ScalePlanePlainly(
                      plane.source(), {c.source, c.destination, c.write}, reference.plane()),
                  c.status);
        EXPECT_EQ(IsEmptyRect(written), !c.writes);
        if (!c.writes) {
            for (uint8_t byte : target.bytes()) ASSERT_EQ(byte, kGuard);
        } else {
            ExpectOnlyWritten(target, written);
            // The whole buffers are compared, guard bytes included. Samples are at most 200 and
            // the guard is 238, so a byte that only one of the two wrote differs by far more than
            // 1.
            for (size_t i = 0; i < target.bytes().size(); ++i)
                ASSERT_LE(std::abs(target.bytes()[i] - reference.bytes()[i]), 1) << "byte " << i;
        }
    }
}

// Outside the document the edge sample is repeated.
TEST(ScalerOddRectangles, OutsideTheDocumentRepeatsTheEdge) {
    // The plane has 6 columns and 4 rows. The source is 10 by 10 like the destination, so nothing
    // is blended and the expected sample follows from clamping alone: column 9 is source column 7,
    // which is held at 5, and row 0 is source row -3, which is held at 0.
    const Plane plane = RandomPlane(6, 4, 8, 9);
    const PixelRect source{-3, -2, 7, 8};
    const PixelRect destination{0, 0, 10, 10};
    GuardedTarget target(destination);
    ASSERT_EQ(Scale(plane, {source, destination, destination}, target), ScaleStatus::kDone);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(target.at(y, x),
                      plane.at(std::min(std::max(x - 2, 0), 5), std::min(std::max(y - 3, 0), 3)));
}

TEST(ScalerOddRectangles, UnusableSourcesAreRefused) {
    // Valid samples behind the bad descriptions, so each case but the null one is refused for the
    // single field it gets wrong.
    const Plane plane = RandomPlane(4, 4, 8, 1);
    struct Case {
        const char* name;
        // Held as a bare SourcePlane and passed straight to ScalePlane, since a Plane builds its
        // description from its own samples and could not give a null pointer.
        SourcePlane source;
    };
    const Case cases[] = {{"no samples", {nullptr, 4, 4, 8}},
                          {"no width", {plane.samples.data(), 0, 4, 8}},
                          {"negative height", {plane.samples.data(), 4, -1, 8}},
                          {"12 bits", {plane.samples.data(), 4, 4, 12}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedTarget target({0, 0, 4, 4});
        EXPECT_EQ(ScalePlane(c.source, {{0, 0, 4, 4}, {0, 0, 4, 4}, {0, 0, 4, 4}}, target.plane()),
                  ScaleStatus::kBadSource);
        // A refusal must come before the first write: the target keeps its guard bytes throughout.
        for (uint8_t byte : target.bytes()) ASSERT_EQ(byte, kGuard);
    }
}

// ---- The loops of both passes -------------------------------------------------------------

// The most weights any written sample of one axis has.
size_t LongestFilter(const AxisMapping& axis, Resampling resampling, int32_t begin, int32_t end) {
    // The vector is reused from sample to sample and its size is read after each call, so
    // AxisContributions has to leave the weights of that one sample in it and no earlier ones.
    std::vector<double> weights;
    size_t longest = 0;
    for (int32_t i = begin; i < end; ++i) {
        int32_t first = 0;
        AxisContributions(axis, resampling, i, &first, weights);
        longest = std::max(longest, weights.size());
    }
    return longest;
}

// Every set of loops the build has gives the portable loops' bytes, to the bit: for 8- and
// 16-bit documents, every short filter length across and down, lines of fewer than eight
// columns, of a multiple of eight and of some more, rows that leave one to three samples past
// the last four, edge samples whose taps are clipped, samples at both ends of the range, and
// 8-bit documents holding values past 255, which both loops limit alike.
TEST(ScalerLoops, GiveThePortableLoopsBytes) {
    struct Case {
        const char* name;
        // Checked against the real filters before the loops are compared, so a change to a
        // rectangle or to the filter cannot quietly leave a filter length untested.
        size_t columnTaps, rowTaps;  // the longest filters of the written samples
        int32_t width, height;
        PixelRect source, destination, write;
        Resampling resampling;
        int columnStride;
    };
    // In a reduction the taps follow from the source samples that one destination sample covers.
    // From 1920 to 716 it covers about 2.68, and the second spans 2.68 to 5.36, which touches
    // samples 2 to 5: four taps. The small version, 480 to 179, keeps that ratio. Only written
    // samples count, so the cases that write part of a row reach edge columns and short lines at a
    // chosen filter length.
    const Case cases[] = {
        {"one tap each way, nearest",
         1,
         1,
         300,
         7,
         {0, 0, 7, 300},
         {0, 0, 7, 71},
         {0, 0, 7, 71},
         Resampling::kNearest,
         1},
        {"one tap across, source beyond the document",
         1,
         2,
         8,
         9,
         {0, 20, 9, 33},
         {0, 0, 6, 13},
         {0, 0, 6, 13},
         Resampling::kSmooth,
         1},
        {"two taps each way, enlarged",
         2,
         2,
         40,
         9,
         {0, 0, 9, 40},
         {0, 0, 20, 97},
         {0, 0, 20, 97},
         Resampling::kSmooth,
         1},
        {"two taps each way, 3:2",
         2,
         2,
         60,
         9,
         {0, 0, 9, 60},
         {0, 0, 6, 40},
         {0, 0, 6, 40},
         Resampling::kSmooth,
         3},
        {"three taps each way, 5:2",
         3,
         3,
         50,
         10,
         {0, 0, 10, 50},
         {0, 0, 4, 20},
         {0, 0, 4, 20},
         Resampling::kSmooth,
         1},
        {"three taps across, four down, seven written",
         3,
         4,
         50,
         14,
         {0, 0, 14, 50},
         {0, 0, 4, 20},
         {0, 6, 4, 13},
         Resampling::kSmooth,
         2},
        {"four taps each way, 7:2",
         4,
         4,
         70,
         14,
         {0, 0, 14, 70},
         {0, 0, 4, 20},
         {0, 0, 4, 20},
         Resampling::kSmooth,
         1},
        {"four taps each way, 1920 to 716 in small",
         4,
         4,
         480,
         27,
         {0, 0, 27, 480},
         {0, 0, 10, 179},
         {0, 0, 10, 179},
         Resampling::kSmooth,
         1},
        {"four taps each way, clipped at every edge",
         4,
         4,
         61,
         10,
         {-3, -3, 13, 67},
         {0, 0, 4, 21},
         {0, 0, 4, 21},
         Resampling::kSmooth,
         1},
        {"four taps across, two down, sixteen columns",
         4,
         2,
         16,
         8,
         {0, 0, 8, 16},
         {0, 0, 4, 4},
         {0, 0, 4, 4},
         Resampling::kSmooth,
         1},
        {"four taps across, three down, eight columns",
         4,
         3,
         8,
         6,
         {0, 0, 6, 8},
         {0, 0, 2, 3},
         {0, 0, 2, 3},
         Resampling::kSmooth,
         1},
        {"three taps across, two down, one written",
         3,
         2,
         3,
         4,
         {0, 0, 4, 3},
         {0, 0, 2, 1},
         {0, 0, 2, 1},
         Resampling::kSmooth,
         1},
        {"four taps each way, one written of a wide row",
         4,
         4,
         70,
         7,
         {0, 0, 7, 70},
         {0, 0, 2, 20},
         {0, 19, 2, 20},
         Resampling::kSmooth,
         1},
        {"two taps across, one down, two written",
         2,
         1,
         5,
         3,
         {0, 1, 3, 5},
         {0, 0, 3, 2},
         {0, 0, 3, 2},
         Resampling::kSmooth,
         1},
        {"five taps each way, the portable loops'",
         5,
         5,
         90,
         18,
         {0, 0, 18, 90},
         {0, 0, 4, 20},
         {0, 0, 4, 20},
         Resampling::kSmooth,
         1},
    };
    struct Fill {
        const char* name;
        // The generator is passed in by reference, so successive samples draw on one sequence; top
        // is the highest value of the document's depth.
        std::function<uint32_t(int32_t x, int32_t y, uint32_t top, std::mt19937& random)> sample;
    };
    // Zero and top test both ends of the range, and their alternation the largest steps between
    // neighbours. For 16-bit documents the last fill draws the same values as the first, so it
    // adds something only for 8-bit ones.
    const Fill fills[] = {
        {"random",
         [](int32_t, int32_t, uint32_t top, std::mt19937& random) { return random() % (top + 1); }},
        {"all zero", [](int32_t, int32_t, uint32_t, std::mt19937&) { return 0u; }},
        {"all at the top", [](int32_t, int32_t, uint32_t top, std::mt19937&) { return top; }},
        {"zero and top in turn",
         [](int32_t x, int32_t y, uint32_t top, std::mt19937&) { return (x + y) % 2 ? top : 0; }},
        {"any 16-bit value, past the top of an 8-bit document",
         [](int32_t, int32_t, uint32_t, std::mt19937& random) { return random() % 65536; }},
    };
    for (const Case& c : cases) {
        const PixelRect& s = c.source;
        const PixelRect& d = c.destination;
        for (int bits : {8, 16}) {
            for (const Fill& fill : fills) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + "-bit, " +
                             fill.name);
                // Seeded anew for each combination, so its samples do not depend on the cases that
                // ran before it.
                std::mt19937 random(17);
                const uint32_t top = bits == 8 ? 255 : 65535;
                const Plane plane = MakePlane(c.width, c.height, bits, [&](int32_t x, int32_t y) {
                    return fill.sample(x, y, top, random);
                });
                const ScaleRequest request{s, d, c.write, c.resampling};
                // The filters are measured over what is really written: with a write rectangle of
                // seven columns, the longest filter of the other thirteen does not matter.
                const PixelRect written = WrittenRect(request);
                ASSERT_EQ(LongestFilter({s.left, s.right, d.left, d.right, c.width}, c.resampling,
                                        written.left, written.right),
                          c.columnTaps);
                ASSERT_EQ(LongestFilter({s.top, s.bottom, d.top, d.bottom, c.height}, c.resampling,
                                        written.top, written.bottom),
                          c.rowTaps);
                // The portable result is the standard for the loops that follow, so it is made
                // once for each combination of case, depth and fill.
                GuardedTarget portable(c.write, c.columnStride);
                ASSERT_EQ(ScalePlaneWith(ScaleLoops::kPortable, plane.source(), request,
                                         portable.plane()),
                          ScaleStatus::kDone);
                // Covers the sets this processor can run, so what is compared depends on the
                // machine the test runs on.
                for (ScaleLoops loops : RunnableScaleLoops()) {
                    SCOPED_TRACE(int(loops));
                    GuardedTarget target(c.write, c.columnStride);
                    ASSERT_EQ(ScalePlaneWith(loops, plane.source(), request, target.plane()),
                              ScaleStatus::kDone);
                    // Equality of the whole buffers covers the bytes between columns and the
                    // margins too, so loops that store a few bytes too many fail even if their
                    // samples are right.
                    ASSERT_EQ(target.bytes(), portable.bytes());
                }
            }
        }
    }
}

// ---- The scaler against the plain reference ----------------------------------------------

TEST(ScalerAgainstReference, AgreesWithinOneLevel) {
    struct Case {
        const char* name;
        int32_t width, height;
        int bits;
        PixelRect source, destination;
        Resampling resampling;
    };
    // The ratios run from enlargement, 64 to 150 columns, to filters far longer than those of the
    // loop cases: 900 to 3 rows averages 300 for each sample, and 1002 to 9 columns about 111.
    const Case cases[] = {
        {"fit 16:9 to PAL", 192, 108, 8, {0, 0, 108, 192}, {0, 0, 58, 72}, Resampling::kSmooth},
        {"centre crop", 192, 108, 16, {25, 45, 83, 147}, {25, 31, 83, 103}, Resampling::kSmooth},
        {"enlarge across, reduce down",
         64,
         200,
         8,
         {0, 0, 200, 64},
         {0, 0, 77, 150},
         Resampling::kSmooth},
        {"14:9 style", 72, 48, 16, {0, 5, 48, 66}, {0, 6, 41, 78}, Resampling::kSmooth},
        {"nearest", 300, 200, 8, {0, 0, 200, 300}, {0, 0, 57, 71}, Resampling::kNearest},
        {"large document fit to a frame",
         603,
         401,
         16,
         {0, 0, 401, 603},
         {0, 0, 48, 72},
         Resampling::kSmooth},
        {"long filters both ways",
         1003,
         517,
         8,
         {3, 1, 517, 1003},
         {0, 0, 5, 9},
         Resampling::kSmooth},
        {"filter down of three hundred rows a sample",
         37,
         900,
         16,
         {0, 0, 900, 37},
         {0, 0, 3, 5},
         Resampling::kSmooth},
        {"hanging off the document",
         40,
         30,
         8,
         {-7, -9, 37, 45},
         {0, 0, 23, 61},
         Resampling::kSmooth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plane plane = RandomPlane(c.width, c.height, c.bits, 21);
        GuardedTarget plain(c.destination);
        const ScaleRequest request{c.source, c.destination, c.destination, c.resampling};
        // The reference is worked out once for each case, and each set of loops is then held
        // against it, the portable one included.
        ASSERT_EQ(scaler_reference::ScalePlanePlainly(plane.source(), request, plain.plane()),
                  ScaleStatus::kDone);
        for (ScaleLoops loops : RunnableScaleLoops()) {
            SCOPED_TRACE(int(loops));
            GuardedTarget scaled(c.destination);
            ASSERT_EQ(ScalePlaneWith(loops, plane.source(), request, scaled.plane()),
                      ScaleStatus::kDone);
            // One level is allowed because the two may round a value near one half differently.
            // The sets of loops get no such room among themselves; ScalerLoops compares them
            // exactly.
            for (size_t i = 0; i < scaled.bytes().size(); ++i)
                ASSERT_LE(std::abs(int(scaled.bytes()[i]) - int(plain.bytes()[i])), 1)
                    << "byte " << i;
        }
    }
}

// A preview reads three or four channels with the same rectangles; a request that differs
// only in what it writes, in the document's size or in its resampling must get its own
// weights: each read of a sequence equals the same read made after all the others, and the
// plain reference to within one level.
TEST(ScalerReads, EachReadStandsAlone) {
    // The planes differ in width, and the source ends at column 58: past the 50 columns of the
    // small one, where the edge is repeated, but inside the 60 of the large one. The same
    // rectangles therefore need different weights.
    const Plane small = RandomPlane(50, 40, 8, 2);
    const Plane large = RandomPlane(60, 40, 8, 3);
    const PixelRect source{-2, 0, 40, 58};
    const PixelRect destination{0, 0, 30, 45};
    // Each step differs from the one before it in the write rectangle, the plane or the
    // resampling. The last step repeats the first, with the others in between.
    const struct {
        const Plane* plane;
        PixelRect write;
        Resampling resampling;
    } sequence[] = {{&small, destination, Resampling::kSmooth},
                    {&small, {4, 4, 20, 30}, Resampling::kSmooth},
                    {&large, destination, Resampling::kSmooth},
                    {&small, destination, Resampling::kNearest},
                    {&small, destination, Resampling::kSmooth}};
    std::vector<std::vector<uint8_t>> first;
    for (const auto& step : sequence) {
        GuardedTarget target(step.write);
        ASSERT_EQ(Scale(*step.plane, {source, destination, step.write, step.resampling}, target),
                  ScaleStatus::kDone);
        first.push_back(target.bytes());
    }
    // Runs backwards, so most steps now follow a different read than they did the first time: step
    // 1 came after step 0 and now comes after step 2. The index is unsigned, so it is tested
    // before it is lowered, and the body sees 4 down to 0.
    for (size_t n = std::size(sequence); n-- > 0;) {
        SCOPED_TRACE(n);
        const auto& step = sequence[n];
        const ScaleRequest request{source, destination, step.write, step.resampling};
        GuardedTarget again(step.write);
        GuardedTarget plain(step.write);
        ASSERT_EQ(Scale(*step.plane, request, again), ScaleStatus::kDone);
        ASSERT_EQ(scaler_reference::ScalePlanePlainly(step.plane->source(), request, plain.plane()),
                  ScaleStatus::kDone);
        // The repeat must match to the byte, since it is the same request. The reference below,
        // which allows one level, rules out two reads that are equally wrong.
        EXPECT_EQ(again.bytes(), first[n]);
        for (size_t i = 0; i < again.bytes().size(); ++i)
            ASSERT_LE(std::abs(int(again.bytes()[i]) - int(plain.bytes()[i])), 1) << "byte " << i;
    }
}

}  // namespace
}  // namespace stand_in
