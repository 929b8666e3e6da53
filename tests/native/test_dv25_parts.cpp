// The encoder's pieces on their own: where each macroblock goes, the variable-length code,
// the placement of a segment's bits, the transform and the rate control.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "firewire/dv/bit_io.h"
#include "firewire/dv/bit_scan.h"
#include "firewire/dv/block_transform.h"
#include "firewire/dv/colour_conversion.h"
#include "firewire/dv/quantisation.h"
#include "firewire/dv/segment_packing.h"
#include "firewire/dv/segment_rate_control.h"
#include "firewire/dv/video_layout.h"
#include "firewire/dv/vlc.h"
#include "tests/native/test_dv25_exact_decoder.h"
#include "tests/native/test_dv25_pictures.h"

namespace {

using dv25::System;

// Luma top-left corners of the five macroblocks of a few segments, worked out by hand from
// the superblock rules.
TEST(Dv25Layout, SegmentsGatherMacroblocksFromAcrossThePicture) {
    struct Case {
        System system;
        int sequence, segment;
        int x[5], y[5];
        dv25::MacroblockShape lastShape;
    };
    using dv25::MacroblockShape;
    const Case cases[] = {
        {System::k525_60,
         0,
         0,
         {288, 128, 416, 0, 576},
         {96, 312, 408, 0, 192},
         MacroblockShape::kStrip},
        {System::k525_60,
         1,
         5,
         {288, 160, 448, 0, 576},
         {184, 360, 456, 88, 280},
         MacroblockShape::kStrip},
        {System::k525_60,
         0,
         26,
         {416, 256, 544, 128, 704},
         {112, 328, 424, 16, 224},
         MacroblockShape::kRightEdge},
        {System::k625_50,
         0,
         0,
         {288, 144, 432, 0, 576},
         {96, 288, 384, 0, 192},
         MacroblockShape::kSquare},
        {System::k625_50,
         1,
         5,
         {304, 160, 448, 16, 592},
         {144, 336, 432, 48, 240},
         MacroblockShape::kSquare},
        {System::k625_50,
         0,
         26,
         {416, 272, 560, 128, 704},
         {128, 320, 416, 32, 224},
         MacroblockShape::kSquare},
    };
    for (const Case& c : cases) {
        for (int m = 0; m < 5; ++m) {
            const dv25::MacroblockPlace place =
                dv25::SegmentMacroblocks(c.system, c.sequence, c.segment)[m];
            EXPECT_EQ(place.x, c.x[m])
                << "sequence " << c.sequence << " segment " << c.segment << " macroblock " << m;
            EXPECT_EQ(place.y, c.y[m])
                << "sequence " << c.sequence << " segment " << c.segment << " macroblock " << m;
        }
        EXPECT_EQ(dv25::SegmentMacroblocks(c.system, c.sequence, c.segment)[4].shape, c.lastShape);
    }
}

// Every luma sample belongs to exactly one macroblock of exactly one segment.
TEST(Dv25Layout, MacroblocksCoverEveryLumaSampleOnce) {
    for (System system : {System::k525_60, System::k625_50}) {
        const int lines = dv25::PictureLines(system);
        std::vector<int> cover(size_t(720) * lines, 0);
        for (int s = 0; s < dv25::DifSequences(system); ++s) {
            for (int k = 0; k < dv25::kSegmentsPerSequence; ++k) {
                for (int m = 0; m < 5; ++m) {
                    const dv25::MacroblockPlace p = dv25::SegmentMacroblocks(system, s, k)[m];
                    const bool strip = p.shape == dv25::MacroblockShape::kStrip;
                    const int w = strip ? 32 : 16, h = strip ? 8 : 16;
                    ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x + w <= 720 && p.y + h <= lines);
                    EXPECT_EQ(p.shape == dv25::MacroblockShape::kRightEdge,
                              system == System::k525_60 && p.x == 704);
                    for (int y = p.y; y < p.y + h; ++y) {
                        for (int x = p.x; x < p.x + w; ++x) ++cover[size_t(y) * 720 + x];
                    }
                }
            }
        }
        for (size_t i = 0; i < cover.size(); ++i) {
            ASSERT_EQ(cover[i], 1) << "sample " << i % 720 << ", line " << i / 720;
        }
    }
}

// The code words of one (run, amplitude) pair as a string of '0' and '1'.
std::string CodeOf(int run, int amplitude, bool negative) {
    std::string bits;
    dv25::PutCode(run, amplitude, negative, [&bits](uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits += (value >> i) & 1 ? '1' : '0';
    });
    return bits;
}

TEST(Dv25Vlc, CodesMatchTheTableAndItsEscapes) {
    struct Case {
        int run, amplitude;
        bool negative;
        const char* bits;
    };
    const Case cases[] = {
        {0, 1, false, "000"},
        {0, 1, true, "001"},
        {0, 2, true, "0101"},
        {1, 1, false, "01110"},
        {2, 1, false, "101000"},
        {0, 11, false, "11011110"},
        {14, 1, true, "1111000111"},
        {1, 17, false, "1111101111110"},
        {3, 7, true, "1111101101111"},
        {0, 22, false, "1111011110"},
        // Amplitude 23 and above: the amplitude escape.
        {0, 23, false,
         "1111111"
         "00010111"
         "0"},
        {0, 255, true,
         "1111111"
         "11111111"
         "1"},
        // A pair with no code of its own: run - 1 zeros as a run-only code (short up to
        // six zeros, the 13-bit run escape beyond), then the amplitude with run 0.
        {2, 12, false,
         "11111001111"
         "111010100"},
        {6, 5, false,
         "111110101111"
         "101100"},
        {7, 4, false,
         "1111110"
         "000110"
         "10010"},
        {15, 1, false,
         "1111110"
         "001110"
         "000"},
        {62, 1, true,
         "1111110"
         "111101"
         "001"},
        {7, 1, false, "111000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOf(c.run, c.amplitude, c.negative), c.bits)
            << "run " << c.run << " amplitude " << c.amplitude;
    }
}

// Every code a block can hold, end of block included, can be told apart from every other
// as it is read, and the length table used by the rate control and the code-word table used
// in coding give what is written.
TEST(Dv25Vlc, CodesArePrefixFreeAndTheirLengthsAreWhatIsWritten) {
    std::vector<std::string> words{"0110"};
    for (int run = 0; run <= dv25::kMaxRun; ++run) {
        for (int amplitude = 1; amplitude <= dv25::kMaxAmplitude; ++amplitude) {
            const std::string code = CodeOf(run, amplitude, amplitude % 2 == 1);
            ASSERT_EQ(int(code.size()), dv25::CodeLength(run, amplitude))
                << "run " << run << " amplitude " << amplitude;
            const dv25::CodeWord word = dv25::PairCodeTable()[run * 256 + amplitude];
            std::string fromTable;
            const uint32_t bits = word.bits | (amplitude % 2 == 1 ? 1u : 0u);
            for (int i = word.length - 1; i >= 0; --i) fromTable += (bits >> i) & 1 ? '1' : '0';
            ASSERT_EQ(fromTable, code) << "run " << run << " amplitude " << amplitude;
            const dv25::ShortCode direct = dv25::FindShortCode(run, amplitude);
            if (direct.length != 0) words.push_back(code);
        }
    }
    for (int run = 0; run <= 5; ++run) {
        const dv25::ShortCode zeros = dv25::FindShortCode(run, 0);
        ASSERT_NE(zeros.length, 0) << "run " << run;
        std::string bits;
        for (int i = zeros.length - 1; i >= 0; --i) bits += (zeros.bits >> i) & 1 ? '1' : '0';
        words.push_back(bits);
    }
    words.push_back("1111110");  // run escape prefix
    words.push_back("1111111");  // amplitude escape prefix
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t j = 0; j < words.size(); ++j) {
            if (i == j) continue;
            const std::string& a = words[i];
            const std::string& b = words[j];
            ASSERT_FALSE(b.size() >= a.size() && b.compare(0, a.size(), a) == 0)
                << a << " is a prefix of " << b;
        }
    }
}

// What a decoder reads back from a segment: each area's header; each area up to its block's
// length; the free bits of a macroblock's finished blocks, in block order, continue its
// unfinished ones; then the free bits left in all five macroblocks continue the blocks still
// unfinished. The bits no block took are gathered too.
struct Gathered {
    std::vector<int> headers;
    std::vector<std::string> strings;
    std::string unused;
};

Gathered GatherSegment(const uint8_t (&cms)[5][77], const size_t (&lengths)[30]) {
    auto bit = [&cms](int m, size_t at) {
        return (cms[m][at / 8] >> (7 - at % 8)) & 1 ? '1' : '0';
    };
    Gathered got{std::vector<int>(30), std::vector<std::string>(30), ""};
    struct Space {
        int m;
        size_t at, left;
    };
    std::vector<Space> free(30);
    for (int b = 0; b < 30; ++b) {
        const int m = b / 6, i = b % 6;
        const size_t header = size_t(dv25::AreaStartBit(i));
        for (size_t k = 0; k < size_t(dv25::kBlockHeaderBits); ++k) {
            got.headers[b] = got.headers[b] << 1 | (bit(m, header + k) == '1');
        }
        const size_t start = header + dv25::kBlockHeaderBits;
        const size_t capacity = size_t(dv25::AreaAcBits(i));
        const size_t take = lengths[b] < capacity ? lengths[b] : capacity;
        for (size_t k = 0; k < take; ++k) got.strings[b] += bit(m, start + k);
        free[b] = {m, start + take, capacity - take};
    }
    auto continueFrom = [&](int b, int first, int last) {
        for (int f = first; f < last && got.strings[b].size() < lengths[b]; ++f) {
            while (free[f].left > 0 && got.strings[b].size() < lengths[b]) {
                got.strings[b] += bit(free[f].m, free[f].at++);
                --free[f].left;
            }
        }
    };
    for (int m = 0; m < 5; ++m) {
        for (int i = 0; i < 6; ++i) continueFrom(m * 6 + i, m * 6, m * 6 + 6);
    }
    for (int b = 0; b < 30; ++b) continueFrom(b, 0, 30);
    for (const Space& space : free) {
        for (size_t k = 0; k < space.left; ++k) got.unused += bit(space.m, space.at + k);
    }
    return got;
}

// Into macroblocks that start with bytes of garbage: every block's header and bits read back,
// the bits no block takes are zero, and each macroblock's first byte, the caller's, stays.
TEST(Dv25Packing, EveryBlockReadsBackWhateverTheSpreadOfLengths) {
    std::mt19937 random(11);
    struct Case {
        const char* what;
        int busyBlocks;  // blocks that overflow their own area
        size_t busyLength;
        size_t quietLength;
    };
    const Case cases[] = {
        {"every block fits its own area", 0, 0, 20},
        {"every block fills its area's first word", 0, 0, 52},
        {"every block reaches past its area's first word", 0, 0, 53},
        {"one luma block spills into its macroblock", 1, 160, 10},
        {"two blocks of one macroblock spill into the same free area", 6, 130, 20},
        {"a few blocks need the whole segment", 4, 600, 4},
        {"the segment exactly full", 30, 0, 0},
    };
    for (const Case& c : cases) {
        size_t lengths[30];
        size_t total = 0;
        for (int b = 0; b < 30; ++b) {
            const size_t own = size_t(dv25::AreaAcBits(b % 6));
            lengths[b] = c.busyLength == 0 && c.quietLength == 0 ? own
                         : b * 7 % 30 < c.busyBlocks             ? c.busyLength
                                                                 : c.quietLength;
            total += lengths[b];
        }
        ASSERT_LE(total, size_t(dv25::kSegmentAcBits)) << c.what;
        std::vector<std::string> strings(30);
        std::vector<uint8_t> scratch(2 * dv25::kSegmentAcBits / 8 + 8, 0);
        dv25::BitWriter writer(scratch.data());
        dv25::BlockBits blocks[30];
        for (int b = 0; b < 30; ++b) {
            const size_t start = writer.position();
            for (size_t k = 0; k < lengths[b]; ++k) {
                const int value = int(random() & 1);
                writer.Put(uint32_t(value), 1);
                strings[b] += value ? '1' : '0';
            }
            blocks[b] = {scratch.data(), start, lengths[b]};
        }
        writer.Flush();
        std::vector<int> headers(30);
        uint16_t headerBits[30];
        for (int b = 0; b < 30; ++b) {
            headers[b] = int(random() % 4096);
            headerBits[b] = uint16_t(headers[b]);
        }
        constexpr uint8_t kGarbage = 0xA5;
        uint8_t cms[5][77];
        std::memset(cms, kGarbage, sizeof cms);
        uint8_t* const targets[5] = {cms[0], cms[1], cms[2], cms[3], cms[4]};
        EXPECT_EQ(dv25::DistributeSegment(blocks, headerBits, targets), 0u) << c.what;
        const Gathered got = GatherSegment(cms, lengths);
        EXPECT_EQ(got.headers, headers) << c.what;
        EXPECT_EQ(got.strings, strings) << c.what;
        EXPECT_EQ(got.unused, std::string(got.unused.size(), '0')) << c.what;
        for (int m = 0; m < 5; ++m)
            EXPECT_EQ(cms[m][0], kGarbage) << c.what << ", macroblock " << m;
    }
}

TEST(Dv25Packing, ReportsTheBitsThatFindNoRoom) {
    std::vector<uint8_t> scratch(400, 0);
    dv25::BlockBits blocks[30];
    for (int b = 0; b < 30; ++b) blocks[b] = {scratch.data(), 0, b == 3 ? size_t(2700) : 0};
    const uint16_t headers[30] = {};
    uint8_t cms[5][77] = {};
    uint8_t* const targets[5] = {cms[0], cms[1], cms[2], cms[3], cms[4]};
    EXPECT_EQ(dv25::DistributeSegment(blocks, headers, targets), 2700u - dv25::kSegmentAcBits);
}

// Copies between every pair of bit offsets, of lengths across the byte and word sizes (32 and
// 64 bits, and several words) and either side of the longest short copy, into a target whose bits
// outside the copy are all ones: the copy holds the source's bits, and nothing around it changes.
// The source ends with the last byte that holds bits of the copy, so a read past it is a fault
// AddressSanitizer sees.
TEST(Dv25Packing, CopiedBitsLandExactlyWhereTheyGo) {
    std::mt19937 random(5);
    std::vector<uint8_t> source(32);
    for (uint8_t& byte : source) byte = uint8_t(random());
    auto bit = [](const uint8_t* bytes, size_t at) { return bytes[at / 8] >> (7 - at % 8) & 1; };
    for (size_t from = 0; from < 8; ++from) {
        for (size_t to = 0; to < 8; ++to) {
            for (size_t count :
                 {0, 1, 5, 8, 9, 24, 25, 26, 31, 32, 33, 63, 64, 65, 77, 100, 128, 167}) {
                std::vector<uint8_t> target(24, 0xFF);
                for (size_t k = 0; k < count; ++k) {
                    target[(8 + to + k) / 8] &= uint8_t(~(0x80 >> ((to + k) % 8)));
                }
                const std::vector<uint8_t> held(source.begin(),
                                                source.begin() + long((from + count + 7) / 8));
                dv25::CopyBits(held.data(), from, target.data() + 1, to, count);
                for (size_t at = 0; at < target.size() * 8; ++at) {
                    const bool copied = at >= 8 + to && at < 8 + to + count;
                    const int expected = copied ? bit(source.data(), from + at - 8 - to) : 1;
                    ASSERT_EQ(bit(target.data(), at), expected)
                        << "from " << from << " to " << to << " count " << count << " bit " << at;
                }
            }
        }
    }
}

// Word-wide reads from every bit offset of a byte, of lengths from one bit to the longest,
// against the bits read one at a time: the string at the top of the word, zeros below it.
// The source ends with the eighth byte from the first one read, so a read past the eight
// bytes is a fault AddressSanitizer sees.
TEST(Dv25Packing, WordReadsTakeExactlyTheirBits) {
    std::mt19937 random(7);
    auto bit = [](const uint8_t* bytes, size_t at) { return bytes[at / 8] >> (7 - at % 8) & 1; };
    for (size_t from = 0; from < 24; ++from) {
        std::vector<uint8_t> source(from / 8 + 8);
        for (uint8_t& byte : source) byte = uint8_t(random());
        for (int count : {1, 2, 7, 8, 9, 31, 32, 33, 52, 53, 56, dv25::kWordReadBits}) {
            const uint64_t word = dv25::ReadWordBits(source.data(), from, count);
            for (int k = 0; k < 64; ++k) {
                const int expected = k < count ? bit(source.data(), from + size_t(k)) : 0;
                ASSERT_EQ(int(word >> (63 - k) & 1), expected)
                    << "from " << from << " count " << count << " bit " << k;
            }
        }
    }
}

// The weighted coefficients of a flat block and of single cosines: the DC is twice the
// level, and a cosine of frequency (h, v) gives one coefficient, 8 A W(h, v) / 2 for
// amplitude A along one axis, at its zig-zag position.
TEST(Dv25Transform, FlatBlocksAndSingleCosinesGiveSingleCoefficients) {
    struct Case {
        int h, v;
        int scan;
        double weight;
    };
    const Case cases[] = {{1, 0, 1, 0.4904},
                          {0, 1, 2, 0.4904},
                          {3, 2, 17, 0.4157},
                          {7, 7, 63, 0.2599},
                          {4, 0, 14, 0.4375}};
    const double pi = std::acos(-1.0);
    for (const Case& c : cases) {
        dv25::PixelBlock pixels;
        constexpr double kAmplitude = 40.0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                pixels.sample[y * 8 + x] =
                    float(20.0 + kAmplitude * std::cos(pi * c.h * (2 * x + 1) / 16.0) *
                                     std::cos(pi * c.v * (2 * y + 1) / 16.0));
            }
        }
        dv25::CoefficientBlock block;
        dv25::TransformBlock(pixels, block);
        EXPECT_EQ(block.dc, 40) << "DC = 2 x mean";
        // Orthonormal scaling: each axis contributes 2 for a non-zero frequency and
        // 8 / (2 sqrt 2) for frequency 0.
        const double axis = [](int f) { return f == 0 ? 8.0 / (2.0 * std::sqrt(2.0)) : 2.0; }(c.h) *
                            [](int f) { return f == 0 ? 8.0 / (2.0 * std::sqrt(2.0)) : 2.0; }(c.v);
        const double expected = kAmplitude * axis * c.weight;
        EXPECT_NEAR(block.peak, expected, 0.01 * expected + 0.01) << "the largest AC magnitude";
        for (int s = 1; s < 64; ++s) {
            const double want = s == c.scan ? expected : 0.0;
            EXPECT_NEAR(block.magnitude[s], want, 0.01 * expected + 0.01)
                << "h " << c.h << " v " << c.v << " scan position " << s;
        }
    }
}

// The colour conversion: every converter gives exactly BT.601's studio-range codes, luma for
// every colour, chroma for a large sample of groups, and every converter the portable one's
// values on grays, extremes and anything.
dv25_test::Rgb ColourAt(const uint8_t* bgr) { return {bgr[2], bgr[1], bgr[0]}; }

float StudioSample(double value) { return float(dv25_test::StudioCode(value)) - 128.0f; }

// Grays first, then the extremes and anything.
std::vector<uint8_t> TestPixels(int trial, std::mt19937& random, size_t bytes) {
    std::vector<uint8_t> bgr(bytes);
    for (uint8_t& byte : bgr) {
        byte = trial < 256 ? uint8_t(trial)
                           : uint8_t(trial % 3 == 0 ? (random() & 1) * 255 : random());
    }
    return bgr;
}

// The outputs of one converter, each kind as one array: 4:1:1 writes the first 16 luma and
// 4 chroma samples, 4:2:0 all of them.
struct Converted {
    float luma[32], cr[8], cb[8];

    void OfSixteen(const dv25::ColourConverter& converter, const std::vector<uint8_t>& line) {
        converter.sixteen(line.data(), luma, luma + 8, cr, cb);
    }
    void OfLinePair(const dv25::ColourConverter& converter, const std::vector<uint8_t>& upper,
                    const std::vector<uint8_t>& lower) {
        float* const rows[4] = {luma, luma + 8, luma + 16, luma + 24};
        converter.linePair(upper.data(), lower.data(), rows, cr, cb);
    }
};

// The pixels of chroma sample `i`: four of one line, or two on each of two lines.
dv25_test::StudioChroma ChromaOfLine(const std::vector<uint8_t>& line, int i) {
    dv25_test::StudioChroma chroma;
    for (int p = 0; p < 4; ++p) chroma.Add(ColourAt(&line[3 * size_t(4 * i + p)]));
    return chroma;
}

dv25_test::StudioChroma ChromaOfPair(const std::vector<uint8_t>& upper,
                                     const std::vector<uint8_t>& lower, int i) {
    dv25_test::StudioChroma chroma;
    for (const std::vector<uint8_t>* line : {&upper, &lower}) {
        for (int p = 0; p < 2; ++p) chroma.Add(ColourAt(&(*line)[3 * size_t(2 * i + p)]));
    }
    return chroma;
}

// Each run of pixels is a vector of exactly its bytes, so that reading past it is a fault
// AddressSanitizer reports.
TEST(Dv25Colour, EveryColourGetsItsStudioLumaCode) {
    constexpr uint32_t kColours = 1u << 24;
    auto pixel = [](uint32_t colour, uint8_t* bgr) {
        bgr[0] = uint8_t(colour);
        bgr[1] = uint8_t(colour >> 8);
        bgr[2] = uint8_t(colour >> 16);
    };
    std::vector<float> expected(kColours);
    for (uint32_t c = 0; c < kColours; ++c) {
        uint8_t bgr[3];
        pixel(c, bgr);
        expected[c] = StudioSample(dv25_test::StudioLuma(ColourAt(bgr)));
    }
    std::vector<uint8_t> upper(48), lower(48);
    for (const dv25::ColourConverter& converter : dv25::RunnableColourConverters()) {
        for (uint32_t first = 0; first < kColours; first += 32) {
            for (uint32_t i = 0; i < 16; ++i) {
                pixel(first + i, &upper[3 * i]);
                pixel(first + 16 + i, &lower[3 * i]);
            }
            Converted line, pair;
            line.OfSixteen(converter, upper);
            pair.OfLinePair(converter, upper, lower);
            for (uint32_t i = 0; i < 32; ++i) {
                if (i < 16) {
                    ASSERT_EQ(line.luma[i], expected[first + i])
                        << converter.name() << " 4:1:1, colour " << first + i;
                }
                ASSERT_EQ(pair.luma[i], expected[first + i])
                    << converter.name() << " 4:2:0, colour " << first + i;
            }
        }
    }
}

TEST(Dv25Colour, ChromaIsTheStudioCodeOfTheMeanOfItsPixels) {
    for (const dv25::ColourConverter& converter : dv25::RunnableColourConverters()) {
        std::mt19937 random(7);
        for (int trial = 0; trial < 200000; ++trial) {
            const std::string what =
                std::string(converter.name()) + " trial " + std::to_string(trial);
            const std::vector<uint8_t> upper = TestPixels(trial, random, 48);
            const std::vector<uint8_t> lower = TestPixels(trial, random, 48);
            Converted line, pair;
            line.OfSixteen(converter, upper);
            pair.OfLinePair(converter, upper, lower);
            for (int i = 0; i < 8; ++i) {
                if (i < 4) {
                    const dv25_test::StudioChroma exact = ChromaOfLine(upper, i);
                    ASSERT_EQ(line.cr[i], StudioSample(exact.Cr())) << what << " 4:1:1 Cr " << i;
                    ASSERT_EQ(line.cb[i], StudioSample(exact.Cb())) << what << " 4:1:1 Cb " << i;
                }
                const dv25_test::StudioChroma exact = ChromaOfPair(upper, lower, i);
                ASSERT_EQ(pair.cr[i], StudioSample(exact.Cr())) << what << " 4:2:0 Cr " << i;
                ASSERT_EQ(pair.cb[i], StudioSample(exact.Cb())) << what << " 4:2:0 Cb " << i;
            }
        }
    }
}

TEST(Dv25Colour, EveryConverterGivesThePortableValues) {
    const dv25::ColourConverters converters = dv25::RunnableColourConverters();
    ASSERT_GE(converters.count, 1);
    EXPECT_STREQ(converters.begin()->name(), "portable");
    std::mt19937 random(11);
    for (int trial = 0; trial < 2000; ++trial) {
        const std::vector<uint8_t> upper = TestPixels(trial, random, 48);
        const std::vector<uint8_t> lower = TestPixels(trial, random, 48);
        Converted portableLine, portablePair;
        portableLine.OfSixteen(*converters.begin(), upper);
        portablePair.OfLinePair(*converters.begin(), upper, lower);
        for (const dv25::ColourConverter& converter : converters) {
            const std::string what =
                std::string(converter.name()) + " trial " + std::to_string(trial);
            Converted line, pair;
            line.OfSixteen(converter, upper);
            pair.OfLinePair(converter, upper, lower);
            for (int i = 0; i < 32; ++i) {
                if (i < 16) ASSERT_EQ(line.luma[i], portableLine.luma[i]) << what << " luma " << i;
                ASSERT_EQ(pair.luma[i], portablePair.luma[i]) << what << " pair luma " << i;
            }
            for (int i = 0; i < 8; ++i) {
                if (i < 4) {
                    ASSERT_EQ(line.cr[i], portableLine.cr[i]) << what << " Cr " << i;
                    ASSERT_EQ(line.cb[i], portableLine.cb[i]) << what << " Cb " << i;
                }
                ASSERT_EQ(pair.cr[i], portablePair.cr[i]) << what << " pair Cr " << i;
                ASSERT_EQ(pair.cb[i], portablePair.cb[i]) << what << " pair Cb " << i;
            }
        }
    }
}

// The fast transform against the weighted orthonormal DCT worked out in double precision,
// on blocks from quiet to wild: every weighted coefficient within a thousandth of a unit of
// its exact value, with the right sign.
TEST(Dv25Transform, MatchesTheExactWeightedDct) {
    const double pi = std::acos(-1.0);
    std::mt19937 random(3);
    for (int spread : {1, 20, 112}) {
        for (int trial = 0; trial < 50; ++trial) {
            dv25::PixelBlock pixels;
            for (float& sample : pixels.sample) {
                sample = float(int(random() % uint32_t(2 * spread + 1)) - spread);
            }
            dv25::CoefficientBlock block;
            dv25::TransformBlock(pixels, block);
            for (int v = 0; v < 8; ++v) {
                for (int h = 0; h < 8; ++h) {
                    double sum = 0;
                    for (int y = 0; y < 8; ++y) {
                        for (int x = 0; x < 8; ++x) {
                            sum += pixels.sample[y * 8 + x] * std::cos(pi * h * (2 * x + 1) / 16) *
                                   std::cos(pi * v * (2 * y + 1) / 16);
                        }
                    }
                    const double k =
                        (h == 0 ? std::sqrt(0.125) : 0.5) * (v == 0 ? std::sqrt(0.125) : 0.5);
                    const double exact = k * sum * dv25_test::Weight(h, v);
                    const int s = dv25_test::kScanPosition[v][h];
                    if (s == 0) {
                        // The nearest integer; at an exact half, either neighbour.
                        EXPECT_NEAR(block.dc, exact, 0.5 + 1e-3) << "spread " << spread;
                        continue;
                    }
                    ASSERT_NEAR(block.magnitude[s], std::fabs(exact), 1e-3)
                        << "spread " << spread << " h " << h << " v " << v;
                    if (std::fabs(exact) > 1e-3) {
                        ASSERT_EQ((block.negative >> s) & 1, exact < 0 ? 1u : 0u)
                            << "spread " << spread << " h " << h << " v " << v;
                    }
                }
            }
        }
    }
}

// A flat block, whatever its level, is its DC alone: twice the level, no AC at all.
TEST(Dv25Transform, FlatBlocksAreTheirDcAlone) {
    for (int level : {-112, -1, 0, 3, 107}) {
        dv25::PixelBlock pixels;
        for (float& sample : pixels.sample) sample = float(level);
        dv25::CoefficientBlock block;
        dv25::TransformBlock(pixels, block);
        EXPECT_EQ(block.dc, 2 * level);
        EXPECT_EQ(block.peak, 0.0f);
        EXPECT_EQ(block.negative, 0u);
        for (int s = 1; s < 64; ++s) EXPECT_EQ(block.magnitude[s], 0.0f) << "level " << level;
        dv25::MeasureAreas(block);
        EXPECT_EQ(dv25::EvaluateBlock(block, dv25::StepTable(dv25::kFinestQno, 2)).bits,
                  dv25::kEndOfBlockBits);
    }
}

// Every field of two transforms' results, bit for bit, the area peaks included.
void ExpectSameCoefficients(dv25::CoefficientBlock got, dv25::CoefficientBlock want,
                            const std::string& what) {
    dv25::MeasureAreas(got);
    dv25::MeasureAreas(want);
    ASSERT_EQ(got.dc, want.dc) << what;
    ASSERT_EQ(got.negative, want.negative) << what;
    ASSERT_EQ(std::memcmp(&got.peak, &want.peak, sizeof got.peak), 0) << what;
    ASSERT_EQ(std::memcmp(got.magnitude + 1, want.magnitude + 1, sizeof(float) * 63), 0) << what;
    ASSERT_EQ(std::memcmp(got.areaPeak, want.areaPeak, sizeof got.areaPeak), 0) << what;
}

// A block whose rows all repeat its first takes one 1-D pass on that row; the coefficients
// must be the full transform's to the bit, on rows from flat to wild, fractional levels and
// a -0 among them. Changing one sample of one row makes a block the short pass gets wrong,
// which is why only blocks the sampler made from repeated lines may take it.
TEST(Dv25Transform, RepeatedRowsGiveTheFullTransformsBitsExactly) {
    const double pi = std::acos(-1.0);
    std::vector<std::vector<float>> rows = {
        {-112, -112, -112, -112, 107, 107, 107, 107},  // the edge between two bars
        {-128, 127, -128, 127, -128, 127, -128, 127},
        {0, 1, 2, 3, 4, 5, 6, 7},
        {5, 5, 5, 5, 5, 5, 5, 6},
        {-0.0f, 0.0f, -0.0f, 0.0f, 1.0f, -1.0f, 0.0f, -0.0f},
        {0.3f, -1.7f, 2.25f, 100.125f, -99.5f, 0.0001f, 33.3f, -64.75f},
    };
    for (int h = 1; h < 8; ++h) {
        std::vector<float> cosine(8);
        for (int x = 0; x < 8; ++x) cosine[x] = float(40.0 * std::cos(pi * h * (2 * x + 1) / 16));
        rows.push_back(cosine);
    }
    std::mt19937 random(11);
    for (int spread : {1, 20, 112}) {
        for (int trial = 0; trial < 30; ++trial) {
            std::vector<float> row(8);
            for (float& sample : row) {
                sample = float(int(random() % uint32_t(2 * spread + 1)) - spread) +
                         float(random() % 8) / 8.0f;
            }
            rows.push_back(row);
        }
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        dv25::PixelBlock pixels;
        for (int y = 0; y < 8; ++y) std::copy_n(rows[r].data(), 8, pixels.sample + 8 * y);
        dv25::CoefficientBlock fast, full;
        dv25::TransformRepeatedRows(pixels, fast);
        dv25::TransformBlock(pixels, full);
        ExpectSameCoefficients(fast, full, "row " + std::to_string(r));
        if (full.peak == 0.0f) continue;  // a flat row: one changed sample below is a flat block's
        for (int y = 1; y < 8; ++y) {
            dv25::PixelBlock changed = pixels;
            changed.sample[8 * y + (r + y) % 8] += 3.0f;
            dv25::TransformBlock(changed, full);
            dv25::TransformRepeatedRows(changed, fast);
            bool vertical = false;
            for (int s = 0; s < 64; ++s) {
                vertical |= s != 0 && fast.magnitude[s] != full.magnitude[s];
            }
            EXPECT_TRUE(vertical) << "row " << r << " changed on line " << y;
        }
    }
}

// Blocks for comparing transformers: flat ones, a -0 among zeros, single samples at every
// place, ramps, the extremes and random blocks from quiet to wild with fractional levels.
std::vector<dv25::PixelBlock> TransformerTestBlocks() {
    std::vector<dv25::PixelBlock> blocks;
    auto add = [&blocks](auto sampleAt) {
        dv25::PixelBlock pixels;
        for (int i = 0; i < 64; ++i) pixels.sample[i] = float(sampleAt(i % 8, i / 8));
        blocks.push_back(pixels);
    };
    for (float level : {-128.0f, -0.0f, 0.0f, 0.5f, 127.0f}) {
        add([level](int, int) { return level; });
    }
    add([](int x, int y) { return x == 5 && y == 2 ? -0.0f : 0.0f; });
    for (int place = 0; place < 64; ++place) {
        add([place](int x, int y) { return x + 8 * y == place ? 127.0 : 0.0; });
        add([place](int x, int y) { return x + 8 * y == place ? -128.0 : 20.0; });
    }
    add([](int x, int) { return 32.0 * x - 112.0; });
    add([](int, int y) { return 32.0 * y - 112.0; });
    add([](int x, int y) { return 16.0 * (x + y) - 112.0; });
    add([](int x, int y) { return 2.25 * (x - y); });
    add([](int x, int y) { return (x + y) % 2 == 0 ? 127.0 : -128.0; });
    add([](int x, int y) { return x % 2 == 0 ? 127.0 : -128.0; });
    add([](int x, int y) { return y % 2 == 0 ? 127.0 : -128.0; });
    std::mt19937 random(17);
    for (int trial = 0; trial < 40; ++trial) {
        add([&random](int, int) { return (random() & 1) ? 127.0 : -128.0; });
    }
    for (int spread : {1, 20, 128}) {
        for (int trial = 0; trial < 40; ++trial) {
            add([&random, spread](int, int) {
                return int(random() % uint32_t(2 * spread + 1)) - spread + int(random() % 8) / 8.0;
            });
        }
    }
    return blocks;
}

// Every transformer this processor runs, and TransformBlock, which uses the last of them,
// gives the portable transformer's coefficients to the bit.
TEST(Dv25Transform, EveryTransformerGivesThePortableOnesBits) {
    const dv25::BlockTransformers transformers = dv25::RunnableBlockTransformers();
    ASSERT_GE(transformers.count, 1);
    ASSERT_STREQ(transformers.begin()->name(), "portable");
    const std::vector<dv25::PixelBlock> blocks = TransformerTestBlocks();
    for (size_t b = 0; b < blocks.size(); ++b) {
        dv25::CoefficientBlock want;
        transformers.begin()->transform(blocks[b], want);
        for (const dv25::BlockTransformer& transformer : transformers) {
            dv25::CoefficientBlock got;
            transformer.transform(blocks[b], got);
            ExpectSameCoefficients(got, want,
                                   std::string(transformer.name()) + " block " + std::to_string(b));
        }
        dv25::CoefficientBlock got;
        dv25::TransformBlock(blocks[b], got);
        ExpectSameCoefficients(got, want, "TransformBlock, block " + std::to_string(b));
    }
}

// Each area's peak is the largest magnitude of its scan positions and of no other: a single
// magnitude at every position, then the transformer test blocks.
TEST(Dv25Transform, AreaPeaksAreTheLargestMagnitudeOfEachArea) {
    std::vector<dv25::CoefficientBlock> blocks;
    for (int s = 1; s < 64; ++s) {
        dv25::CoefficientBlock block{};
        block.magnitude[s] = 1.5f + float(s);
        blocks.push_back(block);
    }
    for (const dv25::PixelBlock& pixels : TransformerTestBlocks()) {
        blocks.emplace_back();
        dv25::TransformBlock(pixels, blocks.back());
    }
    for (size_t b = 0; b < blocks.size(); ++b) {
        dv25::MeasureAreas(blocks[b]);
        for (int area = 0; area < dv25::kAreas; ++area) {
            float peak = 0.0f;
            for (int s = dv25::kAreaStart[area]; s < dv25::kAreaStart[area + 1]; ++s) {
                peak = std::max(peak, blocks[b].magnitude[s]);
            }
            ASSERT_EQ(blocks[b].areaPeak[area], peak) << "block " << b << " area " << area;
        }
    }
}

// The rate control passes over levels by what it can tell without coding: that must agree
// with the coding, for blocks from flat to wild and every QNO and class.
TEST(Dv25Quantisation, QuickJudgementsAgreeWithTheCoding) {
    std::mt19937 random(5);
    for (int spread : {0, 2, 16, 60, 112}) {
        for (int trial = 0; trial < 40; ++trial) {
            dv25::PixelBlock pixels;
            for (float& sample : pixels.sample) {
                sample = float(int(random() % uint32_t(2 * spread + 1)) - spread);
            }
            dv25::CoefficientBlock block;
            dv25::TransformBlock(pixels, block);
            dv25::MeasureAreas(block);
            for (int qno = 0; qno <= dv25::kFinestQno; ++qno) {
                for (int blockClass = 0; blockClass < dv25::kClasses; ++blockClass) {
                    const dv25::AreaShifts steps = dv25::StepShifts(qno, blockClass);
                    const dv25::BlockCost cost =
                        dv25::EvaluateBlock(block, dv25::StepTable(qno, blockClass));
                    ASSERT_EQ(dv25::Codable(block, steps), cost.codable)
                        << "spread " << spread << " QNO " << qno << " class " << blockClass;
                    int32_t amplitude[dv25::kBlockSamples];
                    const uint64_t nonZeroMask = dv25::QuantiseBlock(
                        block, dv25::StepTable(qno, blockClass), dv25::kBlockSamples, amplitude);
                    for (int s = 0; s < dv25::kBlockSamples; ++s) {
                        ASSERT_EQ(amplitude[s] != 0, ((nonZeroMask >> s) & 1) != 0)
                            << "position " << s;
                    }
                    // Cut at a scan position, the same amplitudes before it and none after.
                    const int limit = 1 + (trial + qno) % (dv25::kBlockSamples - 1);
                    int32_t cut[dv25::kBlockSamples];
                    const uint64_t cutMask =
                        dv25::QuantiseBlock(block, dv25::StepTable(qno, blockClass), limit, cut);
                    for (int s = 0; s < dv25::kBlockSamples; ++s) {
                        ASSERT_EQ(cut[s], s < limit ? amplitude[s] : 0) << "limit " << limit;
                        ASSERT_EQ((cutMask >> s) & 1, s < limit ? (nonZeroMask >> s) & 1 : 0);
                    }
                }
            }
        }
    }
}

// The coding walks non-zero positions by their lowest set bit, from a 64-bit count or, in the
// 32-bit build, from the two halves: both must give the position, in either half and across
// the boundary between them.
TEST(Dv25BitScan, LowestSetBitIsThePositionOfTheFirstOne) {
    std::vector<uint64_t> masks = {1,
                                   2,
                                   0x80000000u,
                                   uint64_t(1) << 32,
                                   uint64_t(1) << 63,
                                   ~uint64_t(0),
                                   0x8000000100000000u,
                                   0x00000001FFFFFFFEu,
                                   0xFFFFFFFF00000000u};
    std::mt19937_64 random(23);
    for (int trial = 0; trial < 200; ++trial) masks.push_back(random() >> (trial % 64));
    for (int trial = 0; trial < 200; ++trial) masks.push_back(random() << (trial % 64));
    for (const uint64_t mask : masks) {
        if (mask == 0) continue;
        int want = 0;
        while ((mask >> want & 1) == 0) ++want;
        EXPECT_EQ(dv25::LowestSetBit(mask), want) << std::hex << mask;
        EXPECT_EQ(dv25::LowestSetBitOfHalves(mask), want) << std::hex << mask;
    }
}

// Blocks to quantise and count: the transforms of the transformers' blocks, and made ones
// whose magnitudes sit on half steps, lie far apart and need the escapes.
std::vector<dv25::CoefficientBlock> QuantisationTestBlocks() {
    std::vector<dv25::CoefficientBlock> blocks;
    for (const dv25::PixelBlock& pixels : TransformerTestBlocks()) {
        dv25::CoefficientBlock block;
        dv25::TransformBlock(pixels, block);
        blocks.push_back(block);
    }
    for (int gap : {1, 2, 7, 15, 16, 30, 62}) {
        for (float magnitude : {0.5f, 0.49999997f, 1.5f, 22.5f, 40.0f, 127.5f, 254.9f, 300.0f}) {
            dv25::CoefficientBlock block{};
            for (int s = 1; s < dv25::kBlockSamples; s += gap) {
                block.magnitude[s] = magnitude + float(s % 3);
                block.negative |= uint64_t(s % 2) << s;
            }
            block.peak = *std::max_element(block.magnitude + 1, block.magnitude + 64);
            blocks.push_back(block);
        }
    }
    for (dv25::CoefficientBlock& block : blocks) dv25::MeasureAreas(block);
    return blocks;
}

// One position at a time: the amplitudes, the bits their codes take by the code-length
// table, and the squared error of the rounding with its sums in the evaluation's order, each
// of four lanes adding every fourth position in scan order, then lanes 0 + 1 and 2 + 3.
struct ReferenceQuantisation {
    int32_t amplitude[dv25::kBlockSamples];
    dv25::BlockCost cost;
};

ReferenceQuantisation QuantiseOneByOne(const dv25::CoefficientBlock& block, int stepTable) {
    const dv25::AreaShifts shifts = dv25::kShiftsOfTable.steps[stepTable];
    ReferenceQuantisation got{};
    float lane[4] = {};
    int last = 0;
    got.cost = {dv25::kEndOfBlockBits, 0.0f, true};
    for (int s = 0; s < dv25::kBlockSamples; ++s) {
        int area = 0;
        while (s >= dv25::kAreaStart[area + 1]) ++area;
        const float inverse = dv25::kInverseStep[shifts.shift[area]];
        const float step = float(1 << shifts.shift[area]);
        const int amplitude = int(block.magnitude[s] * inverse + dv25::kRounding);
        const float left = block.magnitude[s] - float(amplitude) * step;
        lane[s % 4] += left * left * dv25::ErrorScale()[s];
        got.amplitude[s] = amplitude;
        if (amplitude > dv25::kMaxAmplitude) got.cost.codable = false;
        if (amplitude == 0 || !got.cost.codable) continue;
        got.cost.bits += dv25::CodeLength(s - last - 1, amplitude);
        last = s;
    }
    got.cost.error = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    if (!got.cost.codable) got.cost = {dv25::kEndOfBlockBits, 0.0f, false};
    return got;
}

// Every quantiser this processor runs works on four and more positions at once and counts
// the bits from the positions of the non-zero amplitudes: each, and EvaluateBlock and
// QuantiseBlock, must give what taking one position at a time gives, for every step table.
TEST(Dv25Quantisation, QuantiseAndEvaluateAsOnePositionAtATime) {
    const dv25::BlockQuantisers quantisers = dv25::RunnableBlockQuantisers();
    ASSERT_GE(quantisers.count, 1);
    ASSERT_STREQ(quantisers.begin()->name(), "portable");
    const std::vector<dv25::CoefficientBlock> blocks = QuantisationTestBlocks();
    for (size_t b = 0; b < blocks.size(); ++b) {
        for (int table = 0; table < dv25::kStepTables; ++table) {
            SCOPED_TRACE("block " + std::to_string(b) + " step table " + std::to_string(table));
            const ReferenceQuantisation want = QuantiseOneByOne(blocks[b], table);
            std::vector<std::pair<std::string, dv25::BlockCost>> costs = {
                {"EvaluateBlock", dv25::EvaluateBlock(blocks[b], table)}};
            for (const dv25::BlockQuantiser& quantiser : quantisers) {
                costs.emplace_back(quantiser.name(), quantiser.evaluate(blocks[b], table));
            }
            for (const auto& [name, cost] : costs) {
                ASSERT_EQ(cost.codable, want.cost.codable) << name;
                ASSERT_EQ(cost.bits, want.cost.bits) << name;
                ASSERT_EQ(cost.error, want.cost.error) << name;
            }
            std::vector<std::pair<std::string, uint64_t>> masks;
            std::vector<std::vector<int32_t>> amplitudes;
            auto quantise = [&](const std::string& name, auto&& run) {
                int32_t amplitude[dv25::kBlockSamples];
                masks.emplace_back(name, run(amplitude));
                amplitudes.emplace_back(amplitude, amplitude + dv25::kBlockSamples);
            };
            quantise("QuantiseBlock", [&](int32_t* amplitude) {
                return dv25::QuantiseBlock(blocks[b], table, dv25::kBlockSamples, amplitude);
            });
            for (const dv25::BlockQuantiser& quantiser : quantisers) {
                quantise(quantiser.name(), [&](int32_t* amplitude) {
                    return quantiser.quantise(blocks[b], table, amplitude);
                });
            }
            for (size_t q = 0; q < masks.size(); ++q) {
                for (int s = 0; s < dv25::kBlockSamples; ++s) {
                    ASSERT_EQ(amplitudes[q][s], want.amplitude[s])
                        << masks[q].first << " position " << s;
                    ASSERT_EQ((masks[q].second >> s) & 1, want.amplitude[s] != 0 ? 1u : 0u)
                        << masks[q].first << " position " << s;
                }
            }
        }
    }
}

// A segment whose blocks hold `amplitudes` amplitudes of one in all, each right after the
// one before, so that each takes the shortest code, three bits, from magnitudes of exactly
// half a step; every other magnitude lies below half a step and rounds to zero. Block 0 also
// has one magnitude too large for the finest step of the default class, so it goes to the
// coarsest class, whose step there is two.
constexpr float kLargeMagnitude = 300.0f;
constexpr int kLargeAmplitude = 150;

struct Segment {
    dv25::CoefficientBlock blocks[dv25::kSegmentBlocks];
};

Segment SegmentOfShortestCodes(int amplitudes) {
    Segment segment{};
    int left = amplitudes;
    for (int b = 0; b < dv25::kSegmentBlocks; ++b) {
        dv25::CoefficientBlock& block = segment.blocks[b];
        const float step = b == 0 ? 2.0f : 1.0f;
        const int first = b == 0 ? 2 : 1;
        const int count = std::min(left / (dv25::kSegmentBlocks - b), dv25::kBlockSamples - first);
        left -= count;
        block.dc = 0;
        block.negative = 0;
        for (int s = 1; s < dv25::kBlockSamples; ++s) {
            block.magnitude[s] = (s >= first && s < first + count ? 0.5f : 0.49f) * step;
        }
        if (b == 0) block.magnitude[1] = kLargeMagnitude;
        block.peak = *std::max_element(block.magnitude + 1, block.magnitude + dv25::kBlockSamples);
    }
    return segment;
}

// A block's cost depends on its steps alone, so the search keeps one cost for the step
// tables that share their steps: they must cost the same, bits, error and all.
TEST(Dv25Quantisation, TablesWithTheSameStepsCostTheSame) {
    std::mt19937 random(29);
    int pairs = 0;
    for (int spread : {2, 16, 60, 128}) {
        for (int trial = 0; trial < 20; ++trial) {
            dv25::PixelBlock pixels;
            for (float& sample : pixels.sample) {
                sample = float(int(random() % uint32_t(2 * spread + 1)) - spread);
            }
            dv25::CoefficientBlock block;
            dv25::TransformBlock(pixels, block);
            dv25::MeasureAreas(block);
            for (int t = 0; t < dv25::kStepTables; ++t) {
                for (int u = t + 1; u < dv25::kStepTables; ++u) {
                    const dv25::AreaShifts& a = dv25::kShiftsOfTable.steps[t];
                    const dv25::AreaShifts& b = dv25::kShiftsOfTable.steps[u];
                    if (!std::equal(a.shift, a.shift + dv25::kAreas, b.shift)) continue;
                    ++pairs;
                    const dv25::BlockCost first = dv25::EvaluateBlock(block, t);
                    const dv25::BlockCost second = dv25::EvaluateBlock(block, u);
                    ASSERT_EQ(first.bits, second.bits) << "tables " << t << " " << u;
                    ASSERT_EQ(std::memcmp(&first.error, &second.error, sizeof first.error), 0)
                        << "tables " << t << " " << u;
                    ASSERT_EQ(first.codable, second.codable) << "tables " << t << " " << u;
                }
            }
        }
    }
    EXPECT_GT(pairs, 0) << "no two tables share their steps";
}

// The search's record of the step tables a block can be coded at agrees with Codable at
// every table: each area's peak on both sides of the limit of every step, and at random.
TEST(Dv25RateControl, CodableTablesAgreeWithCodable) {
    std::vector<float> peaks = {0.0f, 1e6f};
    for (int shift = 0; shift < dv25::kStepShifts; ++shift) {
        const float limit = (float(dv25::kMaxAmplitude) + dv25::kRounding) * float(1 << shift);
        for (float peak : {std::nextafter(limit, 0.0f), limit, std::nextafter(limit, 1e9f)}) {
            peaks.push_back(peak);
        }
    }
    std::mt19937 random(23);
    auto any = [&] {
        return random() % 2 ? peaks[random() % peaks.size()] : float(random() % 9000) * 0.5f;
    };
    std::vector<dv25::CoefficientBlock> blocks;
    for (int area = 0; area < dv25::kAreas; ++area) {
        for (float peak : peaks) {
            for (int trial = 0; trial < 20; ++trial) {
                dv25::CoefficientBlock block{};
                for (float& other : block.areaPeak) other = any();
                block.areaPeak[area] = peak;
                blocks.push_back(block);
            }
        }
    }
    for (const dv25::CoefficientBlock& block : blocks) {
        const uint32_t tables = dv25::CodableTables(block);
        for (int t = 0; t < dv25::kStepTables; ++t) {
            ASSERT_EQ((tables >> t & 1) != 0, dv25::Codable(block, dv25::kShiftsOfTable.steps[t]))
                << "table " << t << ", area peaks " << block.areaPeak[0] << " " << block.areaPeak[1]
                << " " << block.areaPeak[2] << " " << block.areaPeak[3];
        }
    }
}

// The rate control tells from the magnitudes alone that a segment cannot fit at the finest
// steps: that must never be said of one that fits, and must be said of one just past the
// space. A segment that may fit is counted, and kept at the finest steps when it does.
TEST(Dv25RateControl, TellsAtOnceOnlyWhatCannotFitAtTheFinestSteps) {
    const int fixedBits =
        dv25::kSegmentBlocks * dv25::kEndOfBlockBits + dv25::CodeLength(0, kLargeAmplitude);
    const int most = (dv25::kSegmentAcBits - fixedBits) / 3;  // the most that fit
    // Counting three bits for the large amplitude too, the fewest the bits can be.
    auto fewestBits = [](int amplitudes) {
        return dv25::kSegmentBlocks * dv25::kEndOfBlockBits + 3 * (amplitudes + 1);
    };
    const int mostNotRuledOut = (dv25::kSegmentAcBits - fewestBits(0)) / 3;
    for (int amplitudes :
         {0, 200, most - 1, most, most + 1, mostNotRuledOut, mostNotRuledOut + 1, 1200}) {
        SCOPED_TRACE("amplitudes " + std::to_string(amplitudes));
        Segment made = SegmentOfShortestCodes(amplitudes);
        dv25::CoefficientBlock(&segment)[dv25::kSegmentBlocks] = made.blocks;
        const dv25::SegmentQuantisation finest = dv25::FinestQuantisation(segment);
        ASSERT_EQ(finest.blockClass[0], dv25::kCoarsestClass);
        ASSERT_EQ(finest.blockClass[1], 2);
        uint64_t nonZero[dv25::kSegmentBlocks];
        for (int b = 0; b < dv25::kSegmentBlocks; ++b) {
            int32_t amplitude[dv25::kBlockSamples];
            nonZero[b] = dv25::QuantiseBlock(
                segment[b], dv25::StepTable(dv25::kFinestQno, finest.blockClass[b]),
                dv25::kBlockSamples, amplitude);
        }
        const dv25::FinestFit expected = dv25::ExpectedFitAtFinest(nonZero);

        // What the coding takes there, block by block.
        for (dv25::CoefficientBlock& block : segment) dv25::MeasureAreas(block);
        int bits = 0;
        for (int b = 0; b < dv25::kSegmentBlocks; ++b) {
            bits += dv25::EvaluateBlock(segment[b],
                                        dv25::StepTable(dv25::kFinestQno, finest.blockClass[b]))
                        .bits;
        }
        ASSERT_EQ(bits, fixedBits + 3 * amplitudes) << "the fixture's codes are not the shortest";
        const bool fits = bits <= dv25::kSegmentAcBits;
        if (fits) EXPECT_NE(expected, dv25::FinestFit::kCannot);
        if (fewestBits(amplitudes) > dv25::kSegmentAcBits) {
            EXPECT_EQ(expected, dv25::FinestFit::kCannot);
        }

        const dv25::SegmentQuantisation chosen =
            dv25::ChooseSegmentQuantisation(segment, finest, true);
        EXPECT_LE(chosen.bits, dv25::kSegmentAcBits);
        bool finestKept = chosen.bits == bits;
        for (int m = 0; m < 5; ++m) finestKept = finestKept && chosen.qno[m] == dv25::kFinestQno;
        for (int b = 0; b < dv25::kSegmentBlocks; ++b) {
            finestKept = finestKept && chosen.blockClass[b] == finest.blockClass[b];
        }
        EXPECT_EQ(finestKept, fits);
    }
}

}  // namespace
