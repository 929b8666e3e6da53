// The DIF frame the encoder writes, byte by byte where the format fixes the bytes: block
// order and IDs, header, subcode, VAUX and AAUX packs, silent audio, and the video blocks of
// a flat picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/dv/parallel_encode.h"
#include "tests/native/test_dv25_pictures.h"

namespace {

using dv25::AspectRatio;
using dv25::System;
using namespace dv25_test;

constexpr size_t kBlock = dv25::kDifBlockBytes;

struct Frame {
    System system;
    std::vector<uint8_t> bytes;

    // Sequences lie back to back and blocks back to back within them, so the offset is a plain
    // sum: with 12000-byte sequences of 80-byte blocks, sequence 1 position 6 starts at 12000 +
    // 480 = 12480. The indices are not checked, and the pointer is valid while the frame's vector
    // lives and keeps its size.
    const uint8_t* Block(int sequence, int position) const {
        return &bytes[size_t(sequence) * dv25::kDifSequenceBytes + size_t(position) * kBlock];
    }
};

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning void.
// A refused encode therefore still returns a frame, of zeros, and the caller's byte checks run on
// it.
Frame EncodeOf(const Picture& picture, AspectRatio aspect) {
    Frame frame{picture.system, std::vector<uint8_t>(dv25::FrameBytes(picture.system))};
    dv25::EncodeReport report;
    EXPECT_TRUE(dv25::EncodeFrame(picture.bgrBottomUp.data(), picture.system, aspect,
                                  dv25::ByteSpan(frame.bytes.data(), frame.bytes.size()),
                                  &report));
    // Holds for the noise picture too, so a picture added to these tests must also fit its
    // segments.
    EXPECT_EQ(report.overflowingSegments, 0);
    return frame;
}

// Worked through: 16 + 219 * 130 / 255 = 127.65, which rounds to 128. Equal red, green and blue
// put both chroma values at 128 as well, and the encoder codes samples less 128.
Picture FlatGray(System system) {
    // 130 is the 8-bit level whose studio-range Y' rounds to 128: every DCT block is zero.
    return MakePicture("flat gray", system, true, [](int, int, int) { return Rgb{130, 130, 130}; });
}

// Section type and number of the block at each position of a sequence: header, two subcode,
// three VAUX, then nine groups of one audio and fifteen video blocks.
struct Expected {
    // Compared with the top three bits of the block's first ID byte.
    int section;
    // Counts from 0 within its section and starts again in the next sequence; compared with the
    // third ID byte.
    int number;
};

// Takes positions 0 to 149 and does not check them.
Expected ExpectedAt(int position) {
    if (position == 0) return {0, 0};
    if (position <= 2) return {1, position - 1};
    if (position <= 5) return {2, position - 3};
    // The groups start at position 6 and are 16 long. Position 22 gives group 1, inGroup 0, so
    // audio block 1; position 23 gives video block 1 * 15 + 0 = 15; the last, 149, gives group 8,
    // inGroup 15, so video block 134.
    const int group = (position - 6) / 16, inGroup = (position - 6) % 16;
    if (inGroup == 0) return {3, group};
    return {4, group * 15 + inGroup - 1};
}

// True for a count of 0. The caller must keep from + count inside the buffer.
bool AllBytes(const uint8_t* from, size_t count, uint8_t value) {
    for (size_t i = 0; i < count; ++i) {
        if (from[i] != value) return false;
    }
    return true;
}

// The sizes are written out as numbers rather than taken from the library, so the tests can hold
// the library's own constants against them.
struct SystemCase {
    System system;
    int sequences;
    size_t frameBytes;
    // First byte after the header block's ID; the two systems differ in its top bit.
    uint8_t headerDsf;
};

// Frame sizes follow from sequences * 150 blocks * 80 bytes: 10 give 120000 and 12 give 144000.
const SystemCase kSystems[] = {
    {System::k525_60, 10, 120000, 0x3F},
    {System::k625_50, 12, 144000, 0xBF},
};

TEST(Dv25Structure, EveryBlockHasItsIdInSequenceOrder) {
    for (const SystemCase& c : kSystems) {
        SCOPED_TRACE(SystemName(c.system));
        const Frame frame = EncodeOf(SmoothCard(c.system), AspectRatio::k4x3);
        // Fatal, because the loops below index the frame by these counts and would read past the
        // end of a shorter one.
        ASSERT_EQ(frame.bytes.size(), c.frameBytes);
        ASSERT_EQ(dv25::FrameBytes(c.system), c.frameBytes);
        ASSERT_EQ(dv25::DifSequences(c.system), c.sequences);
        for (int s = 0; s < c.sequences; ++s) {
            for (int p = 0; p < 150; ++p) {
                const uint8_t* id = frame.Block(s, p);
                const Expected e = ExpectedAt(p);
                // Header and subcode blocks carry F in the low nibble of the first byte, the other
                // sections 0. The header of sequence 0 thus starts 1F 07 00, and the first video
                // block of sequence 3 starts 90 37 00.
                const bool control = e.section <= 1;
                ASSERT_EQ(id[0] >> 5, e.section) << "sequence " << s << " position " << p;
                ASSERT_EQ(id[0] & 0x10, 0x10) << "reserved bit";
                ASSERT_EQ(id[0] & 0x0F, control ? 0x0F : 0x00) << "sequence number nibble";
                // The sequence goes in the high nibble; the highest, 11, gives 0xB7, so the shift
                // never leaves the byte.
                ASSERT_EQ(id[1], uint8_t(s << 4 | 0x07)) << "sequence " << s;
                ASSERT_EQ(id[2], e.number) << "sequence " << s << " position " << p;
            }
        }
    }
}

TEST(Dv25Structure, HeaderBlockNamesTheSystemAndConsumerDv) {
    for (const SystemCase& c : kSystems) {
        const Frame frame = EncodeOf(SmoothCard(c.system), AspectRatio::k4x3);
        for (int s = 0; s < c.sequences; ++s) {
            const uint8_t* h = frame.Block(s, 0);
            // These five bytes follow the 3-byte ID; with the 72 filler bytes checked below, 3 + 5
            // + 72 covers the whole 80-byte block.
            const uint8_t expected[] = {c.headerDsf, 0xF8, 0x78, 0x78, 0x78};
            EXPECT_EQ(std::memcmp(h + 3, expected, sizeof expected), 0)
                << SystemName(c.system) << " sequence " << s;
            EXPECT_TRUE(AllBytes(h + 8, 72, 0xFF));
        }
    }
}

TEST(Dv25Structure, SubcodeCarriesAStillTimeCodeInEverySyncBlock) {
    for (const SystemCase& c : kSystems) {
        const Frame frame = EncodeOf(SmoothCard(c.system), AspectRatio::k4x3);
        for (int s = 0; s < c.sequences; ++s) {
            // The top bit marks the first half of the frame: sequences 0 to 4 of 10, or 0 to 5 of
            // 12.
            const uint8_t firstHalf = s < c.sequences / 2 ? 0x80 : 0x00;
            for (int b = 0; b < 2; ++b) {
                const uint8_t* block = frame.Block(s, 1 + b);
                for (int sync = 0; sync < 6; ++sync) {
                    // Six sync blocks of 8 bytes follow the ID and fill bytes 3 to 50.
                    const uint8_t* ssyb = block + 3 + 8 * sync;
                    // Sync blocks are numbered 0 to 11 across both subcode blocks, so number 2 of
                    // the second block has 0xF0 | 8 = 0xF8 as its second byte.
                    const uint8_t expected[] = {uint8_t(firstHalf | 0x0F),
                                                uint8_t(0xF0 | (6 * b + sync)), 0xFF, 0x13,
                                                0x00, 0x80, 0x80, 0xC0};
                    EXPECT_EQ(std::memcmp(ssyb, expected, sizeof expected), 0)
                        << SystemName(c.system) << " sequence " << s << " sync block "
                        << 6 * b + sync;
                }
                // The remainder after the sync blocks: 51 + 29 = 80.
                EXPECT_TRUE(AllBytes(block + 51, 29, 0xFF));
            }
        }
    }
}

// VAUX pack number n (0..44) of a sequence.
const uint8_t* VauxPack(const Frame& frame, int sequence, int n) {
    // Each of the three VAUX blocks holds 15 packs of 5 bytes after its ID. Pack 39 is in the
    // third block, 39 / 15 = 2, at byte 3 + 5 * 9 = 48.
    return frame.Block(sequence, 3 + n / 15) + 3 + 5 * (n % 15);
}

TEST(Dv25Structure, VauxSourcePacksSitWhereCamcordersAndDecodersExpectThem) {
    struct Case {
        System system;
        AspectRatio aspect;
        uint8_t source[5];
        uint8_t control[5];
    };
    // The source pack depends on the system alone. In the control pack the third byte carries the
    // aspect ratio, and its wide value differs between the systems (CA and CF); the fourth byte
    // follows the system.
    const Case cases[] = {
        {System::k525_60, AspectRatio::k4x3, {0x60, 0xFF, 0xFF, 0xC0, 0xFF},
         {0x61, 0x3F, 0xC8, 0xFC, 0xFF}},
        {System::k525_60, AspectRatio::k16x9, {0x60, 0xFF, 0xFF, 0xC0, 0xFF},
         {0x61, 0x3F, 0xCA, 0xFC, 0xFF}},
        {System::k625_50, AspectRatio::k4x3, {0x60, 0xFF, 0xFF, 0xE0, 0xFF},
         {0x61, 0x3F, 0xC8, 0xFD, 0xFF}},
        {System::k625_50, AspectRatio::k16x9, {0x60, 0xFF, 0xFF, 0xE0, 0xFF},
         {0x61, 0x3F, 0xCF, 0xFD, 0xFF}},
    };
    for (const Case& c : cases) {
        const Frame frame = EncodeOf(SmoothCard(c.system), c.aspect);
        for (int s = 0; s < dv25::DifSequences(c.system); ++s) {
            SCOPED_TRACE(std::string(SystemName(c.system)) + " sequence " + std::to_string(s));
            // The pair of packs moves with the parity of the sequence: packs 39 and 40 in even
            // ones, 0 and 1 in odd ones. All other packs must be filler.
            const int first = s % 2 == 0 ? 39 : 0;
            for (int n = 0; n < 45; ++n) {
                const uint8_t* pack = VauxPack(frame, s, n);
                if (n == first) {
                    EXPECT_EQ(std::memcmp(pack, c.source, 5), 0) << "pack " << n;
                } else if (n == first + 1) {
                    EXPECT_EQ(std::memcmp(pack, c.control, 5), 0) << "pack " << n;
                } else {
                    EXPECT_TRUE(AllBytes(pack, 5, 0xFF)) << "pack " << n;
                }
            }
            // Fifteen packs end at byte 78, leaving two bytes of filler in the block.
            for (int b = 0; b < 3; ++b) EXPECT_TRUE(AllBytes(frame.Block(s, 3 + b) + 78, 2, 0xFF));
        }
    }
}

TEST(Dv25Structure, AudioBlocksDescribeSilent48kHzStereoAndHoldZeroSamples) {
    for (const SystemCase& c : kSystems) {
        const bool pal = c.system == System::k625_50;
        const Frame frame = EncodeOf(SmoothCard(c.system), AspectRatio::k4x3);
        for (int s = 0; s < c.sequences; ++s) {
            SCOPED_TRACE(std::string(SystemName(c.system)) + " sequence " + std::to_string(s));
            // The first half of the sequences carries one audio channel and the second half the
            // other.
            const uint8_t channel = s < c.sequences / 2 ? 0x00 : 0x01;
            const uint8_t source[] = {0x50, uint8_t(pal ? 0xD8 : 0xD4), channel,
                                      uint8_t(pal ? 0xE0 : 0xC0), 0xC0};
            const uint8_t control[] = {0x51, 0x3F, 0xCF, 0xA0, 0xFF};
            // Source and control packs sit in audio blocks 3 and 4 of even sequences, and in 0 and
            // 1 of odd ones.
            const int first = s % 2 == 0 ? 3 : 0;
            for (int a = 0; a < 9; ++a) {
                // Audio blocks open each group of 16, at positions 6, 22 and so on up to 134.
                const uint8_t* block = frame.Block(s, 6 + 16 * a);
                if (a == first) {
                    EXPECT_EQ(std::memcmp(block + 3, source, 5), 0) << "audio block " << a;
                } else if (a == first + 1) {
                    EXPECT_EQ(std::memcmp(block + 3, control, 5), 0) << "audio block " << a;
                } else {
                    EXPECT_TRUE(AllBytes(block + 3, 5, 0xFF)) << "audio block " << a;
                }
                // The samples start after the 3-byte ID and the 5-byte pack.
                EXPECT_TRUE(AllBytes(block + 8, 72, 0x00)) << "audio block " << a;
            }
        }
    }
}

// A flat picture at Y' = Cb = Cr = 128 has nothing but zero coefficients: every block area
// is the 9-bit DC 0, mode 8-8, a class, the end-of-block code 0110, then zero padding.
TEST(Dv25Structure, FlatPictureGivesEmptyBlocksWithDcZero) {
    // Offsets count from the byte after the ID. Byte 0 there is the status byte, and the areas
    // follow without gaps: 1 + 4 * 14 + 2 * 10 = 77, the rest of the block.
    const int areaStart[6] = {1, 15, 29, 43, 57, 67};
    const int areaBytes[6] = {14, 14, 14, 14, 10, 10};
    for (const SystemCase& c : kSystems) {
        const Frame frame = EncodeOf(FlatGray(c.system), AspectRatio::k4x3);
        for (int s = 0; s < c.sequences; ++s) {
            for (int p = 0; p < 150; ++p) {
                if (ExpectedAt(p).section != 4) continue;
                const uint8_t* cm = frame.Block(s, p) + 3;
                // The low nibble of this byte is left unchecked.
                EXPECT_EQ(cm[0] >> 4, 0) << "status";
                for (int b = 0; b < 6; ++b) {
                    const uint8_t* area = cm + areaStart[b];
                    EXPECT_EQ(area[0], 0x00) << "block " << b;
                    // The top bit is the last of the nine DC bits and the next is the mode. The
                    // mask CF drops the two class bits, which may take any value, and the low four
                    // bits are the end-of-block code 0110.
                    EXPECT_EQ(area[1] & 0xCF, 0x06) << "block " << b;
                    EXPECT_TRUE(AllBytes(area + 2, size_t(areaBytes[b] - 2), 0x00));
                }
            }
        }
    }
}

TEST(Dv25Structure, RefusesMissingBuffersAndWrongFrameSizesWithoutWriting) {
    const Picture picture = SmoothCard(System::k525_60);
    struct Case {
        const char* what;
        bool picture;
        bool frame;
        size_t size;
    };
    const Case cases[] = {
        {"no picture", false, true, 120000},
        {"no frame", true, false, 120000},
        {"a PAL-sized frame for NTSC", true, true, 144000},
        {"one byte short", true, true, 119999},
        {"empty", true, true, 0},
    };
    for (const Case& c : cases) {
        // Always the larger size, whatever size the case claims, so that a write up to the claimed
        // size lands inside the buffer and shows as a changed byte.
        std::vector<uint8_t> frame(144000, 0xA5);
        dv25::EncodeReport report;
        // A mark that a refused call must leave alone: the report may not be reset before the
        // arguments are checked.
        report.overflowingSegments = 7;
        const bool done = dv25::EncodeFrame(
            c.picture ? picture.bgrBottomUp.data() : nullptr, System::k525_60,
            AspectRatio::k4x3, dv25::ByteSpan(c.frame ? frame.data() : nullptr, c.size), &report);
        EXPECT_FALSE(done) << c.what;
        EXPECT_TRUE(AllBytes(frame.data(), frame.size(), 0xA5)) << c.what;
        EXPECT_EQ(report.overflowingSegments, 7) << c.what;
    }
}

// Encoding is a pure function of the picture: the same picture gives the same bytes.
TEST(Dv25Structure, SamePictureGivesTheSameFrame) {
    for (const SystemCase& c : kSystems) {
        const Picture picture = Noise(c.system);
        EXPECT_EQ(EncodeOf(picture, AspectRatio::k16x9).bytes,
                  EncodeOf(picture, AspectRatio::k16x9).bytes);
    }
}

// Covers the four fields these tests rely on; a field added to the report must be added here to be
// compared.
bool SameReports(const dv25::EncodeReport& a, const dv25::EncodeReport& b) {
    return a.overflowingSegments == b.overflowingSegments &&
           a.truncatedSegments == b.truncatedSegments &&
           a.finestQuantisation == b.finestQuantisation &&
           a.coarsestQuantisation == b.coarsestQuantisation;
}

// Sequences are independent: shares encoded apart, or by several threads, give the frame and
// the report of one call.
TEST(Dv25Structure, SharesOfAFrameGiveTheWholeFrame) {
    for (const SystemCase& c : kSystems) {
        for (const Picture& picture : {Noise(c.system), SmoothCard(c.system)}) {
            SCOPED_TRACE(std::string(SystemName(c.system)) + " " + picture.name);
            // The fills differ from one another, so a sequence that nobody wrote does not pass for
            // an encoded one.
            std::vector<uint8_t> whole(c.frameBytes), shared(c.frameBytes, 0xA5),
                parallel(c.frameBytes, 0x5A);
            dv25::EncodeReport wholeReport, first, second, parallelReport;
            ASSERT_TRUE(dv25::EncodeFrame(picture.bgrBottomUp.data(), c.system,
                                          AspectRatio::k16x9,
                                          dv25::ByteSpan(whole.data(), whole.size()),
                                          &wholeReport));
            // Uneven shares on purpose of the test: 3 and 7 sequences of 10, or 4 and 8 of 12.
            const int split = c.sequences / 3;
            // The later share goes first, while the front of the buffer still holds its fill, so
            // the next check can see a write outside the share. The span is the whole frame, not
            // the share.
            ASSERT_TRUE(dv25::EncodeSequences(picture.bgrBottomUp.data(), c.system,
                                              AspectRatio::k16x9,
                                              dv25::ByteSpan(shared.data(), shared.size()), split,
                                              c.sequences - split, &second));
            EXPECT_TRUE(AllBytes(shared.data(), split * dv25::kDifSequenceBytes, 0xA5))
                << "only its own sequences";
            ASSERT_TRUE(dv25::EncodeSequences(picture.bgrBottomUp.data(), c.system,
                                              AspectRatio::k16x9,
                                              dv25::ByteSpan(shared.data(), shared.size()), 0,
                                              split, &first));
            // Merges the second report into the first, which must then equal the report of the
            // single call.
            dv25::CombineReports(first, second);
            EXPECT_EQ(shared, whole);
            EXPECT_TRUE(SameReports(first, wholeReport));

            dv25::EncoderPool pool(dv25::kMostThreads);
            ASSERT_TRUE(pool.Encode(picture.bgrBottomUp.data(), c.system, AspectRatio::k16x9,
                                    dv25::ByteSpan(parallel.data(), parallel.size()),
                                    &parallelReport));
            EXPECT_EQ(parallel, whole);
            EXPECT_TRUE(SameReports(parallelReport, wholeReport));
        }
    }
}

TEST(Dv25Structure, RefusesSequenceRangesOutsideTheFrame) {
    const Picture picture = SmoothCard(System::k625_50);
    struct Case {
        int first, count;
    };
    // The frame has 12 sequences, 0 to 11. The cases are a negative start, a count too large, two
    // ranges that end at 13, a negative count, and a start whose sum with the count overflows an
    // int, so adding the two before comparing would not do.
    const Case cases[] = {{-1, 2}, {0, 13}, {11, 2}, {12, 1}, {3, -1}, {2147483647, 2}};
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(144000, 0xA5);
        EXPECT_FALSE(dv25::EncodeSequences(picture.bgrBottomUp.data(), System::k625_50,
                                           AspectRatio::k4x3,
                                           dv25::ByteSpan(frame.data(), frame.size()), c.first,
                                           c.count))
            << c.first << " + " << c.count;
        EXPECT_TRUE(AllBytes(frame.data(), frame.size(), 0xA5));
    }
    std::vector<uint8_t> frame(144000, 0xA5);
    // A start equal to the number of sequences is accepted when the count is 0.
    EXPECT_TRUE(dv25::EncodeSequences(picture.bgrBottomUp.data(), System::k625_50,
                                      AspectRatio::k4x3, dv25::ByteSpan(frame.data(), frame.size()),
                                      12, 0));
    EXPECT_TRUE(AllBytes(frame.data(), frame.size(), 0xA5)) << "an empty share writes nothing";
}

}  // namespace
