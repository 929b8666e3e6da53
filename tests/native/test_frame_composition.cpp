// Frame composition and the planar picture: placement, bottom-up BGR on gray, the division by
// 255, every row packer the build runs, and the whole frame against the plain byte-by-byte
// composition.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "interface/device_library.h"
#include "module/render/frame_composition.h"
#include "module/render/planar_image.h"
#include "tests/shared/reference_composition.h"

namespace {

using frame_math::ByteSpan;
using frame_math::ConstByteSpan;
using reference_composition::kGray;

// The tests here build a planar Picture from a formula, run it through ComposeFrame or a single
// packer into a buffer filled with guard bytes, and then read the stored bytes back. Expected
// values come either from the formula, through ExpectPictureAt, or from the reference composition.
// The later tests check the rectangle arithmetic that sizes the planes and the two routines that
// fill planes from gray or indexed pixels.
constexpr int kWidth = device_api::kFrameWidth;
constexpr int kLineBytes = device_api::kFrameLineBytes;
constexpr int kNtsc = device_api::kNtscLines;
constexpr int kPal = device_api::kPalLines;
constexpr size_t kGuardBytes = 64;
// Frame and the packer tests fill whole buffers with this value, so it marks bytes that were never
// written inside the frame as well as behind it.
constexpr uint8_t kGuard = 0xA5;

// A picture's four planes, filled by a function of (plane, x, y).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> planes;

    // The sample may return any integer type; only its low 8 bits are kept. Sizes must not be
    // negative, because the conversion to size_t would ask for an enormous vector.
    template <typename Fn>
    Picture(int w, int h, Fn sample) : width(w), height(h), planes(4 * size_t(w) * size_t(h)) {
        for (int p = 0; p < 4; ++p)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) planes[At(p, x, y)] = uint8_t(sample(p, x, y));
    }
    size_t At(int plane, int x, int y) const {
        // Casting the first factor makes the whole product size_t, so the offset is not computed
        // in int. In a 10 x 10 picture, plane 2, x 3, y 4 is 200 + 40 + 3 = 243.
        return size_t(plane) * width * height + size_t(y) * width + x;
    }
    uint8_t Sample(int plane, int x, int y) const { return planes[At(plane, x, y)]; }
    ConstByteSpan span() const { return ConstByteSpan{planes.data(), planes.size()}; }
};

// A frame of the given lines with guard bytes behind it, so a write past its end shows.
struct Frame {
    int lines;
    std::vector<uint8_t> bytes;

    explicit Frame(int l) : lines(l), bytes(size_t(l) * kLineBytes + kGuardBytes, kGuard) {}
    // The span ends before the guard bytes, so the code under test is told the true frame size and
    // a write into the guard is a real overrun.
    ByteSpan span() { return ByteSpan{bytes.data(), size_t(lines) * kLineBytes}; }
    std::array<uint8_t, 3> Pixel(int line, int x) const {
        const uint8_t* p = &bytes[size_t(line) * kLineBytes + size_t(x) * 3];
        return {p[0], p[1], p[2]};
    }
    bool GuardIntact() const {
        for (size_t i = size_t(lines) * kLineBytes; i < bytes.size(); ++i)
            if (bytes[i] != kGuard) return false;
        return true;
    }
};

void Compose(const Picture& picture, Frame& frame, bool transparency) {
    frame_math::ComposeFrame(picture.span(), frame.span(), picture.width, picture.height,
                             frame.lines, transparency);
}

// The plain byte-by-byte composition of the same picture.
std::vector<uint8_t> StraightforwardFrame(const Picture& pic, int lines, bool transparency) {
    return reference_composition::PlainFrame(pic.planes.data(), pic.width, pic.height, lines,
                                             transparency);
}

// The pixel range is half open: fromPixel is tested, toPixel is not. An empty range counts as
// gray.
bool LineIsGray(const Frame& f, int line, int fromPixel, int toPixel) {
    for (size_t i = size_t(line) * kLineBytes + size_t(fromPixel) * 3;
         i < size_t(line) * kLineBytes + size_t(toPixel) * 3; ++i)
        if (f.bytes[i] != kGray) return false;
    return true;
}

// Every pixel of the picture's bottom-up rows at its expected line and column.
void ExpectPictureAt(const Picture& pic, const Frame& f, int top, int left, int rows, int cols) {
    for (int j = 0; j < rows; ++j)
        for (int x = 0; x < cols; ++x) {
            // Stored line top + j holds picture row height - 1 - j. With a height of 540, j = 0
            // reads row 539 and j = 479 reads row 60.
            const int s = pic.height - 1 - j;
            // Plane 2 comes first because the frame stores blue, green, red while the planes start
            // with red.
            const std::array<uint8_t, 3> expected{pic.Sample(2, x, s), pic.Sample(1, x, s),
                                                  pic.Sample(0, x, s)};
            ASSERT_EQ(f.Pixel(top + j, left + x), expected) << "line " << top + j << " x " << x;
        }
}

// The steps 71, 7 and 13 make neighbouring planes, columns and rows differ modulo 256, so a shift
// by one or a swapped colour shows up. For x 5, y 0 the planes give 35, 106 and 177.
uint8_t Mixed(int p, int x, int y) { return uint8_t(p * 71 + x * 7 + y * 13); }

// Well-spread bytes for random pictures, cheap enough for millions of samples.
uint8_t Noise(uint32_t seed, int p, int x, int y) {
    // Each coordinate is multiplied by its own odd constant before the XOR, so that swapping x and
    // y gives a different hash. All arithmetic is unsigned, where wrapping is well defined.
    uint32_t h = seed ^ (uint32_t(p) * 0x9E3779B1u) ^ (uint32_t(x) * 0x85EBCA77u) ^
                 (uint32_t(y) * 0xC2B2AE3Du);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    // The top byte is taken because multiplication carries changes upward, which leaves the high
    // bits the best mixed.
    return uint8_t(h >> 24);
}

TEST(ComposeFrame, ExactNtscPictureFillsTheFrameBottomUp) {
    const Picture pic(kWidth, kNtsc, Mixed);
    Frame f(kNtsc);
    Compose(pic, f, false);
    ExpectPictureAt(pic, f, 0, 0, kNtsc, kWidth);
    // Planar row 0 is the last stored line.
    EXPECT_EQ(f.Pixel(kNtsc - 1, 5),
              (std::array<uint8_t, 3>{Mixed(2, 5, 0), Mixed(1, 5, 0), Mixed(0, 5, 0)}));
    EXPECT_TRUE(f.GuardIntact());
}

TEST(ComposeFrame, FitWidePalPictureHasTwoPixelBands) {
    // The 4 spare columns are split evenly: (720 - 716) / 2 = 2, so the picture covers pixels 2 to
    // 717.
    const Picture pic(716, kPal, Mixed);
    Frame f(kPal);
    Compose(pic, f, false);
    for (int line = 0; line < kPal; ++line) {
        ASSERT_TRUE(LineIsGray(f, line, 0, 2)) << line;
        ASSERT_TRUE(LineIsGray(f, line, 718, 720)) << line;
    }
    ExpectPictureAt(pic, f, 0, 2, kPal, 716);
}

TEST(ComposeFrame, LetterboxedPictureHas62GrayLinesStoredFirstAnd63Last) {
    const Picture pic(kWidth, 355, Mixed);
    Frame f(kNtsc);
    Compose(pic, f, false);
    for (int line = 0; line < 62; ++line) ASSERT_TRUE(LineIsGray(f, line, 0, kWidth)) << line;
    for (int line = 417; line < kNtsc; ++line) ASSERT_TRUE(LineIsGray(f, line, 0, kWidth));
    ExpectPictureAt(pic, f, 62, 0, 355, kWidth);
}

TEST(ComposeFrame, TallerPictureLosesItsTopRowsAndStaysInTheFrame) {
    const Picture pic(kWidth, 540, Mixed);
    Frame f(kNtsc);
    Compose(pic, f, false);
    // Rows 539 down to 60 fill lines 0 to 479; rows 0 to 59 are not shown.
    ExpectPictureAt(pic, f, 0, 0, kNtsc, kWidth);
    EXPECT_EQ(f.Pixel(kNtsc - 1, 0),
              (std::array<uint8_t, 3>{Mixed(2, 0, 60), Mixed(1, 0, 60), Mixed(0, 0, 60)}));
    EXPECT_TRUE(f.GuardIntact());
}

TEST(ComposeFrame, WiderPictureKeepsItsLeftPart) {
    const Picture pic(800, 100, Mixed);
    Frame f(kPal);
    Compose(pic, f, true);
    // The expected frame has no guard bytes, so the comparison length is its own size and the
    // guard is checked separately.
    const std::vector<uint8_t> expected = StraightforwardFrame(pic, kPal, true);
    EXPECT_EQ(std::memcmp(f.bytes.data(), expected.data(), expected.size()), 0);
    EXPECT_TRUE(f.GuardIntact());
}

TEST(ComposeFrame, EmptyPictureGivesAllGray) {
    // A zero in either dimension makes the plane vector empty, so these cases also hand
    // ComposeFrame a span with no bytes to read.
    const Picture none(0, 0, Mixed);
    const Picture noLines(kWidth, 0, Mixed);
    const Picture noColumns(0, 10, Mixed);
    for (const Picture* pic : {&none, &noLines, &noColumns}) {
        for (int lines : {kNtsc, kPal}) {
            Frame f(lines);
            Compose(*pic, f, true);
            for (int line = 0; line < lines; ++line)
                ASSERT_TRUE(LineIsGray(f, line, 0, kWidth)) << line;
            EXPECT_TRUE(f.GuardIntact());
        }
    }
}

TEST(ComposeFrame, NegativeSizesGiveAllGray) {
    const Picture pic(4, 4, Mixed);
    Frame f(kNtsc);
    // The negative width goes straight to ComposeFrame because Picture cannot be built with one.
    // The planes are those of a real 4 x 4 picture, so the gray result comes from the size and not
    // from missing data.
    frame_math::ComposeFrame(pic.span(), f.span(), -4, 4, kNtsc, false);
    for (int line = 0; line < kNtsc; ++line) ASSERT_TRUE(LineIsGray(f, line, 0, kWidth));
}

TEST(ComposeFrame, PlanesShorterThanThePictureAreNotRead) {
    const Picture pic(10, 10, Mixed);
    Frame f(kNtsc);
    // Four planes are needed with transparency: three and a half are given.
    const ConstByteSpan shortPlanes{pic.planes.data(), pic.planes.size() - 50};
    frame_math::ComposeFrame(shortPlanes, f.span(), 10, 10, kNtsc, true);
    for (int line = 0; line < kNtsc; ++line) ASSERT_TRUE(LineIsGray(f, line, 0, kWidth));
    // Without transparency three planes suffice.
    frame_math::ComposeFrame(shortPlanes, f.span(), 10, 10, kNtsc, false);
    EXPECT_FALSE(LineIsGray(f, (kNtsc - 10) / 2, 355, 365));
}

TEST(ComposeFrame, FrameShorterThanItsLinesIsNotTouched) {
    const Picture pic(kWidth, kNtsc, Mixed);
    Frame f(kNtsc);
    // One byte too few must stop the gray fill as well as the picture, so the loop below expects
    // every byte of the buffer to keep the guard value.
    const ByteSpan shortFrame{f.bytes.data(), size_t(kNtsc) * kLineBytes - 1};
    frame_math::ComposeFrame(pic.span(), shortFrame, kWidth, kNtsc, kNtsc, false);
    for (uint8_t b : f.bytes) ASSERT_EQ(b, kGuard);
}

struct TransparencyCase {
    uint8_t alpha;
    std::array<uint8_t, 3> stored;  // blue, green, red of red 200, green 100, blue 50
};

TEST(ComposeFrame, TransparencyMultipliesAgainstBlack) {
    // Quotients are rounded down. With transparency 128, red is 200 * 128 / 255 = 100.39, stored
    // as 100; green gives 50 and blue 25. The ends of the range must give exact black and the
    // unchanged colour.
    const TransparencyCase cases[] = {{128, {25, 50, 100}}, {0, {0, 0, 0}}, {255, {50, 100, 200}}};
    for (const auto& c : cases) {
        const Picture pic(1, 1, [&](int p, int, int) {
            const int values[] = {200, 100, 50, c.alpha};
            return values[p];
        });
        Frame f(kNtsc);
        Compose(pic, f, true);
        // A single pixel is centred with rounding down: (480 - 1) / 2 = 239 for the line and (720
        // - 1) / 2 = 359 for the column.
        EXPECT_EQ(f.Pixel(kNtsc / 2 - 1, 359), c.stored) << int(c.alpha);
    }
}

TEST(ComposeFrame, TransparencyPlaneIgnoredWhenNotApplied) {
    // The two pictures have equal colours and differ only in plane 3. The zeros here would turn
    // the picture black if transparency were applied by mistake.
    const Picture opaque(64, 32, [](int p, int x, int y) { return p == 3 ? 0 : Mixed(p, x, y); });
    const Picture other(64, 32,
                        [](int p, int x, int y) { return p == 3 ? x * y : Mixed(p, x, y); });
    Frame a(kPal);
    Frame b(kPal);
    Compose(opaque, a, false);
    Compose(other, b, false);
    EXPECT_EQ(a.bytes, b.bytes);
}

// All 65536 pairs of a colour byte and a transparency byte, in one 256 x 256 picture, each
// checked against the rounded-down quotient.
TEST(ComposeFrame, DivisionBy255IsExactForEveryPair) {
    // The column is the colour and the row is the transparency. A pair such as 255 and 254 tells a
    // true division from a shift: 64770 / 255 is 254, while 64770 >> 8 is 253.
    const Picture pic(256, 256, [](int p, int x, int y) { return p == 3 ? y : x; });
    Frame f(kNtsc);
    Compose(pic, f, true);
    const int top = (kNtsc - 256) / 2;
    const int left = (kWidth - 256) / 2;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t q = uint8_t(x * y / 255);
            ASSERT_EQ(f.Pixel(top + 255 - y, left + x), (std::array<uint8_t, 3>{q, q, q}))
                << x << " x " << y;
        }
}

// Random pictures of every kind of size against the straightforward composition.
TEST(ComposeFrame, MatchesTheStraightforwardCompositionOnRandomPictures) {
    uint32_t seed = 20240611;
    // The list mixes exact fits, narrower, wider and taller pictures, a single pixel, and odd
    // widths that don't divide into vector steps. The 719 x 577 picture is one row too tall for
    // PAL and one column too narrow.
    const std::pair<int, int> sizes[] = {{720, 480}, {720, 576}, {716, 576}, {720, 355},
                                         {720, 540}, {1, 1},     {17, 3},    {15, 600},
                                         {731, 2},   {719, 577}, {338, 200}, {33, 479}};
    for (const auto& size : sizes)
        for (int lines : {kNtsc, kPal})
            for (bool transparency : {false, true}) {
                // A new seed for each combination gives each picture its own bytes, yet the same
                // ones on every run.
                ++seed;
                const Picture pic(size.first, size.second,
                                  [&](int p, int x, int y) { return Noise(seed, p, x, y); });
                Frame f(lines);
                Compose(pic, f, transparency);
                const std::vector<uint8_t> expected =
                    StraightforwardFrame(pic, lines, transparency);
                ASSERT_EQ(std::memcmp(f.bytes.data(), expected.data(), expected.size()), 0)
                    << size.first << " x " << size.second << " on " << lines
                    << (transparency ? " with" : " without") << " transparency";
                ASSERT_TRUE(f.GuardIntact());
            }
}

TEST(PackPlanes, WritesOnlyThePlacementRectangle) {
    const Picture pic(40, 30, Mixed);
    Frame f(kNtsc);
    std::fill(f.bytes.begin(), f.bytes.end(), kGuard);
    // The order is top, left, bottom, right, with bottom and right exclusive. The rows kept are
    // the picture's lowest, 29 down to 10, and the columns are 0 to 29.
    const PixelRect placement{100, 200, 120, 230};  // 20 of 30 rows, 30 of 40 columns
    frame_math::PackPlanes(40, 30, pic.span(), f.span(), placement, false);
    for (int line = 0; line < kNtsc; ++line)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = line >= 100 && line < 120 && x >= 200 && x < 230;
            if (inside) continue;
            ASSERT_EQ(f.Pixel(line, x), (std::array<uint8_t, 3>{kGuard, kGuard, kGuard}));
        }
    ExpectPictureAt(pic, f, 100, 200, 20, 30);
}

TEST(PackPlanes, PlacementOutsideTheFrameWritesNothing) {
    const Picture pic(10, 10, Mixed);
    const PixelRect outside[] = {
        {-1, 0, 9, 10}, {475, 0, 485, 10}, {0, 715, 10, 725}, {5, 5, 4, 15}};
    for (const PixelRect& placement : outside) {
        Frame f(kNtsc);
        frame_math::PackPlanes(10, 10, pic.span(), f.span(), placement, true);
        for (uint8_t b : f.bytes) ASSERT_EQ(b, kGuard);
    }
}

// The bytes a row of count pixels must give, as the plain composition writes them.
std::vector<uint8_t> ExpectedRow(const frame_math::PlaneRow& row, int count) {
    std::vector<uint8_t> bytes;
    for (int x = 0; x < count; ++x)
        for (const uint8_t* colour : {row.blue, row.green, row.red})
            bytes.push_back(row.transparency ? uint8_t(colour[x] * row.transparency[x] / 255)
                                             : colour[x]);
    return bytes;
}

// Every packer this build runs, at every length around the vector steps of sixteen and
// thirty-two pixels; the guard bytes after the row must stay.
TEST(RowPackers, EachWritesTheRowAndNothingPastIt) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const frame_math::RowPacker& packer : frame_math::RunnableRowPackers())
        for (int count = 0; count <= 80; ++count)
            for (bool transparency : {false, true}) {
                // The extra byte keeps the vector from being empty when count is 0, so the plane
                // pointers come from a real allocation.
                std::vector<uint8_t> planes(4 * size_t(count) + 1);
                for (uint8_t& b : planes) b = uint8_t(byte(random));
                const frame_math::PlaneRow row{planes.data(), planes.data() + count,
                                               planes.data() + 2 * count,
                                               transparency ? planes.data() + 3 * count : nullptr};
                std::vector<uint8_t> expected = ExpectedRow(row, count);
                // Guard bytes are appended to the expected row too, so one comparison checks both
                // the pixels and that nothing after them changed.
                expected.resize(expected.size() + kGuardBytes, kGuard);
                std::vector<uint8_t> out(expected.size(), kGuard);
                packer.pack(row, count, out.data());
                ASSERT_EQ(out, expected) << packer.name() << ", " << count << " pixels"
                                         << (transparency ? " with transparency" : "");
            }
}

// Every packer on its own, for all 65536 pairs of a colour byte and a transparency byte: each
// colour runs through all 256 values along the row (in a different order per colour), each
// row has one transparency.
TEST(RowPackers, EachDividesEveryPairExactly) {
    // The different orders also expose mixed-up channels: red and green are x and 255 - x, which
    // are never equal for a whole x.
    std::array<uint8_t, 256> red{}, green{}, blue{}, transparency{};
    for (int x = 0; x < 256; ++x) {
        red[x] = uint8_t(x);
        green[x] = uint8_t(255 - x);
        blue[x] = uint8_t(x * 97 + 13);  // 97 is odd: every byte once
    }
    for (const frame_math::RowPacker& packer : frame_math::RunnableRowPackers()) {
        for (int alpha = 0; alpha < 256; ++alpha) {
            transparency.fill(uint8_t(alpha));
            const frame_math::PlaneRow row{red.data(), green.data(), blue.data(),
                                           transparency.data()};
            std::vector<uint8_t> out(3 * 256, kGuard);
            packer.pack(row, 256, out.data());
            for (int x = 0; x < 256; ++x) {
                const std::array<uint8_t, 3> expected{uint8_t(blue[x] * alpha / 255),
                                                      uint8_t(green[x] * alpha / 255),
                                                      uint8_t(red[x] * alpha / 255)};
                const std::array<uint8_t, 3> got{out[3 * x], out[3 * x + 1], out[3 * x + 2]};
                ASSERT_EQ(got, expected)
                    << packer.name() << ", pixel " << x << ", transparency " << alpha;
            }
        }
    }
}

TEST(RowPackers, ThePortableOneComesFirst) {
    // This must be an ASSERT, since the next line dereferences begin() and an empty list has no
    // first element.
    ASSERT_GE(frame_math::RunnableRowPackers().count, 1);
    EXPECT_STREQ(frame_math::RunnableRowPackers().begin()->name(), "portable");
}

// Width is right minus left and height is bottom minus top. A rectangle that is empty, inverted or
// too large gives zero for both sides, even when one side alone would be valid. The 23170 square
// is the largest that fits: 4 * 23170 * 23170 is 2147395600, just under 2^31, while 23171 would
// pass it.
TEST(PlanarExtent, FollowsTheDestinationRectangle) {
    struct Case {
        PixelRect destination;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        {{0, 0, 480, 720}, 720, 480},
        {{252, 312, 828, 1032}, 720, 576},
        {{0, 0, 0, 720}, 0, 0},
        {{10, 10, 5, 20}, 0, 0},
        {{0, 0, 40000, 40000}, 0, 0},  // four planes would pass 2^31 bytes
        {{0, 0, 23170, 23170}, 23170, 23170},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0, 0},  // each side alone passes 2^31
    };
    for (const Case& c : cases) {
        const frame_math::PlanarExtent e = frame_math::PlanarExtentOf(c.destination);
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.height, c.height);
        EXPECT_EQ(e.planeBytes, size_t(c.width) * size_t(c.height));
    }
}

// Unlike PlanarExtentOf, an empty rectangle is accepted here and keeps its other side, so {0, 0,
// 0, 720} gives 720 x 0. A refused rectangle gives no value. The width limit applies even at
// height 0: 0x0FFFFFFF pixels of 8 bits make 2^31 - 8 bits, one pixel more makes 2^31.
TEST(ReadExtent, KeepsEmptyRectanglesButNotInvertedOrOversizedOnes) {
    struct Case {
        PixelRect destination;
        bool read;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        {{0, 46, 480, 766}, true, 720, 480},
        {{0, 0, 0, 720}, true, 720, 0},
        {{0, 0, 576, 0}, true, 0, 576},
        {{0, 0, 0, 0}, true, 0, 0},
        {{10, 10, 5, 20}, false, 0, 0},
        {{0, 20, 5, 10}, false, 0, 0},
        {{0, 0, 40000, 40000}, false, 0, 0},
        {{0, 0, 0, 0x10000000}, false, 0, 0},  // a row of 2^31 bits
        {{0, 0, 0, 0x0FFFFFFF}, true, 0x0FFFFFFF, 0},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto e = frame_math::ReadExtentOf(c.destination);
        ASSERT_EQ(e.has_value(), c.read) << c.destination.bottom << " x " << c.destination.right;
        // Refused cases end here, because reading through an empty optional is undefined.
        if (!e) continue;
        EXPECT_EQ(e->width, c.width);
        EXPECT_EQ(e->height, c.height);
        EXPECT_EQ(e->planeBytes, size_t(c.width) * size_t(c.height));
    }
}

TEST(ExpandGrayPlanes, GivesThreeIdenticalPlanes) {
    // An odd length leaves a remainder for any copy done in blocks of several bytes.
    const size_t n = 1001;
    std::vector<uint8_t> planes(4 * n, 0);
    // Since 37 is odd, the values repeat only after 256 bytes, so a copy that is off by a few
    // bytes would not match.
    for (size_t i = 0; i < n; ++i) planes[i] = uint8_t(i * 37);
    frame_math::ExpandGrayPlanes(ByteSpan{planes.data(), planes.size()}, n);
    EXPECT_EQ(std::memcmp(planes.data(), planes.data() + n, n), 0);
    EXPECT_EQ(std::memcmp(planes.data(), planes.data() + 2 * n, n), 0);
}

TEST(ExpandGrayPlanes, ShortPlanesAreLeftAlone) {
    // Three planes of 10 need 30 bytes and there are 29. The 9 in the first byte would appear at
    // index 10 if the second plane were written anyway.
    std::vector<uint8_t> planes(29, 0);
    planes[0] = 9;
    frame_math::ExpandGrayPlanes(ByteSpan{planes.data(), planes.size()}, 10);
    EXPECT_EQ(planes[10], 0);
}

struct Tables {
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    frame_math::ColorTables view() const { return {red, green, blue}; }
};

TEST(ApplyColorTables, LooksUpEveryIndexInAllThreeTables) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0, 255);
    Tables t;
    for (int k = 0; k < 256; ++k) {
        t.red[k] = uint8_t(byte(random));
        t.green[k] = uint8_t(byte(random));
        t.blue[k] = uint8_t(byte(random));
    }
    // Entry 5 gets known, distinct values after the random fill, so the checks further down can
    // use literals that don't depend on the tables or on the random numbers.
    t.red[5] = 10;
    t.green[5] = 20;
    t.blue[5] = 30;
    // The counts include zero and lengths on and beside multiples of four; 4099 is 4096 + 3, a
    // long run with a remainder.
    for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(7), size_t(4099)}) {
        std::vector<uint8_t> indices(n);
        for (uint8_t& i : indices) i = uint8_t(byte(random));
        // Placing index 5 in the middle ensures that the known entry is looked up for every count
        // except zero.
        if (n > 0) indices[n / 2] = 5;
        std::vector<uint8_t> planes(4 * n + kGuardBytes, kGuard);
        frame_math::ApplyColorTables(ConstByteSpan{indices.data(), n}, t.view(),
                                     ByteSpan{planes.data(), 4 * n}, n);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(planes[i], t.red[indices[i]]);
            ASSERT_EQ(planes[n + i], t.green[indices[i]]);
            ASSERT_EQ(planes[2 * n + i], t.blue[indices[i]]);
        }
        if (n > 0) {
            EXPECT_EQ(planes[n / 2], 10);
            EXPECT_EQ(planes[n + n / 2], 20);
            EXPECT_EQ(planes[2 * n + n / 2], 30);
        }
        // The loop starts at 3 * n, so the fourth plane must stay untouched as well as the guard
        // bytes behind it.
        for (size_t i = 3 * n; i < planes.size(); ++i) ASSERT_EQ(planes[i], kGuard);
    }
}

TEST(ApplyColorTables, ShortSpansAreLeftAlone) {
    Tables t{};
    // All indices are 0 and red maps 0 to 1, so even one lookup written to the red plane would
    // leave a nonzero byte.
    std::memset(t.red, 1, 256);
    std::vector<uint8_t> indices(10, 0);
    std::vector<uint8_t> planes(40, 0);
    // Two shortages are tried in turn: 9 indices where 10 are asked for, then 29 output bytes
    // where three planes need 30. Both calls must write nothing, not even the part that would fit.
    frame_math::ApplyColorTables(ConstByteSpan{indices.data(), 9}, t.view(),
                                 ByteSpan{planes.data(), planes.size()}, 10);
    frame_math::ApplyColorTables(ConstByteSpan{indices.data(), 10}, t.view(),
                                 ByteSpan{planes.data(), 29}, 10);
    for (uint8_t b : planes) ASSERT_EQ(b, 0);
}

}  // namespace
