// The stand-in host's documents: files opened through the Windows Imaging Component, written
// back, the test cards, and channel reads that honour the module's memory layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/document/document.h"
#include "host/document/image_writer.h"
#include "host/document/plane_reader.h"
#include "host/document/test_card.h"
#include "tests/win32/support/image_files.h"
#include "tests/win32/support/test_support.h"

namespace {

using host_api::ImageMode;
using stand_in::Document;

// ---- Image files from bytes ---------------------------------------------------------------

void PutBig32(std::string& out, uint32_t v) {
    // The signed counter runs 24, 16, 8, 0 and stops at -8; an unsigned one would wrap round and
    // never end the loop. The value 0x01020304 is appended as 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) out += char(uint8_t(v >> shift));
}
// Takes a 32-bit value but writes its low 16 bits alone, dropping the rest without complaint.
// PutLittle32 relies on that when it passes the whole word first.
void PutLittle16(std::string& out, uint32_t v) {
    out += char(uint8_t(v));
    out += char(uint8_t(v >> 8));
}
// Built from two 16-bit halves, low half first: 0x12345678 gives 78 56 from the first call and 34
// 12 from the second.
void PutLittle32(std::string& out, uint32_t v) {
    PutLittle16(out, v);
    PutLittle16(out, v >> 16);
}

// The bitwise CRC-32 that PNG puts after each chunk: it starts from all ones, works from the low
// bit up and is inverted at the end. Bytes are taken as unsigned char because a negative char
// would sign-extend and disturb the upper 24 bits of the running value.
uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied or left out without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Appends one complete chunk: length, type, data, checksum. The type must have at least four
// characters, since exactly four are copied from the pointer.
void PutChunk(std::string& png, const char* type, const std::string& data) {
    // The length counts the data alone, while the checksum below covers type and data together.
    // Mixing the two up would make a reader lose its place or refuse the chunk.
    PutBig32(png, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    PutBig32(png, Crc32(body));
}

// A zlib stream of stored (uncompressed) blocks.
std::string Zlib(const std::string& raw) {
    // The two header bytes announce deflate data; read as one big-endian number they must divide
    // by 31, and 0x7801 does (31 * 991).
    std::string out = "\x78\x01";
    size_t at = 0;
    // The test comes after the body so that empty input still gives one block, of length zero and
    // marked as last. IEND does not pass through here, so its chunk stays truly empty.
    do {
        // A stored block has a 16-bit length, so 65535 bytes is its limit. An input of 70000 bytes
        // becomes a block of 65535 and a last one of 4465.
        const size_t length = std::min<size_t>(raw.size() - at, 65535);
        // Bit 0 marks the last block, and the zero bits above it say that the block is stored. The
        // length must then start on a byte boundary, which is why the three header bits take a
        // whole byte.
        out += char(at + length == raw.size() ? 1 : 0);
        PutLittle16(out, uint32_t(length));
        // The length is repeated with its bits inverted as a check. The mask is needed because
        // size_t is wider than the 16-bit field.
        PutLittle16(out, uint32_t(~length & 0xFFFF));
        out += raw.substr(at, length);
        at += length;
    } while (at < raw.size());
    // The Adler-32 checksum of the uncompressed bytes: a is one plus their sum, b is the sum of
    // the successive values of a, both modulo 65521. Both therefore fit in 16 bits and can be
    // packed into one word.
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // This checksum is big-endian, unlike the little-endian lengths of the blocks before it.
    PutBig32(out, b << 16 | a);
    return out;
}

// The values are the colour type byte of a PNG header, and MakePng writes them there with a plain
// cast, so they cannot be renumbered.
enum PngColour : uint8_t {
    kPngGray = 0,
    kPngRgb = 2,
    kPngPalette = 3,
    kPngGrayAlpha = 4,
    kPngRgba = 6
};

// Samples stored per pixel, which is how many times MakePng calls sample for each x and y. Gray
// and palette images share the default of one.
int PngChannels(PngColour colour) {
    switch (colour) {
        case kPngRgb:
            return 3;
        case kPngGrayAlpha:
            return 2;
        case kPngRgba:
            return 4;
        default:
            return 1;
    }
}

// sample(x, y, c) gives channel c of a pixel at the file's bit depth; `opacities` are those of
// the first palette entries (a tRNS chunk).
std::string MakePng(uint32_t width, uint32_t height, int depth, PngColour colour,
                    const std::function<uint32_t(uint32_t, uint32_t, int)>& sample,
                    const std::vector<uint32_t>& palette = {},
                    const std::vector<uint8_t>& opacities = {}) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBig32(header, width);
    PutBig32(header, height);
    header += char(depth);
    header += char(colour);
    // Compression, filter and interlace methods, all zero. The count constructor is needed because
    // a string made from the literal "\0" would stop at the null and be empty.
    header += std::string(3, '\0');
    PutChunk(png, "IHDR", header);
    // The order of the chunks matters: a palette has to come before its opacities, and both before
    // the pixel data.
    if (!palette.empty()) {
        std::string entries;
        for (uint32_t rgb : palette) {
            entries += char(uint8_t(rgb >> 16));
            entries += char(uint8_t(rgb >> 8));
            entries += char(uint8_t(rgb));
        }
        PutChunk(png, "PLTE", entries);
    }
    if (!opacities.empty()) PutChunk(png, "tRNS", std::string(opacities.begin(), opacities.end()));
    std::string raw;
    const int channels = PngChannels(colour);
    for (uint32_t y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        // Each row is packed by itself, with the bit buffer starting empty, because PNG rows begin
        // on a byte boundary at every depth.
        std::string row;
        uint32_t bits = 0, filled = 0;
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const uint32_t v = sample(x, y, c);
                if (depth == 16) {
                    row += char(uint8_t(v >> 8));  // PNG is big-endian
                    row += char(uint8_t(v));
                } else if (depth == 8) {
                    row += char(uint8_t(v));
                } else {
                    // Samples narrower than a byte are packed from the high bits down: at depth 4
                    // the samples 3 and 9 make 0x39. Nothing masks v, so sample must return values
                    // that fit the depth, and the depth must divide 8 or filled would step past 8
                    // and never flush.
                    bits = bits << depth | v;
                    filled += uint32_t(depth);
                    if (filled == 8) {
                        row += char(uint8_t(bits));
                        bits = 0;
                        filled = 0;
                    }
                }
            }
        }
        // Fills up the last byte of a row with zero bits on the right. Seven 4-bit samples leave
        // four bits waiting, so a last index of 2 is written as 0x20.
        if (filled > 0) row += char(uint8_t(bits << (8 - filled)));
        raw += row;
    }
    PutChunk(png, "IDAT", Zlib(raw));
    PutChunk(png, "IEND", "");
    return png;
}

// A bottom-up BMP of 24-bit pixels, or of 8-bit indices with a colour table.
std::string MakeBmp(int32_t width, int32_t height, int bits,
                    const std::function<uint32_t(int32_t, int32_t)>& pixel,
                    const std::vector<uint32_t>& palette = {}) {
    // Rows are padded to a multiple of four bytes. A width of 7 takes 21 bytes at 24 bits and is
    // padded to 24; at 8 bits it takes 7 and is padded to 8.
    const uint32_t rowBytes = (uint32_t(width) * uint32_t(bits) / 8 + 3) & ~3u;
    const uint32_t tableBytes = uint32_t(palette.size()) * 4;
    // The pixels start after the 14-byte file header, the 40-byte information header and four
    // bytes for each palette entry. BmpOfSize and the damaged-file cases depend on this fixed
    // arrangement.
    const uint32_t offset = 14 + 40 + tableBytes;
    std::string bmp = "BM";
    PutLittle32(bmp, offset + rowBytes * uint32_t(height));
    PutLittle32(bmp, 0);
    PutLittle32(bmp, offset);
    PutLittle32(bmp, 40);
    PutLittle32(bmp, uint32_t(width));
    // A positive height tells readers that the rows run from the bottom up, which is the order the
    // pixel loop below writes them in.
    PutLittle32(bmp, uint32_t(height));
    PutLittle16(bmp, 1);
    PutLittle16(bmp, uint32_t(bits));
    PutLittle32(bmp, 0);
    PutLittle32(bmp, rowBytes * uint32_t(height));
    PutLittle32(bmp, 2835);
    PutLittle32(bmp, 2835);
    // The number of colours is given explicitly, so a table shorter than 256 entries is read at
    // its true length. A 24-bit image has no table and writes 0.
    PutLittle32(bmp, uint32_t(palette.size()));
    PutLittle32(bmp, 0);
    for (uint32_t rgb : palette) PutLittle32(bmp, rgb);  // blue, green, red, 0
    // The picture's last row goes first into the file, while pixel is still called with y counted
    // from the top.
    for (int32_t y = height - 1; y >= 0; --y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t v = pixel(x, y);
            if (bits == 8) {
                row += char(uint8_t(v));
            } else {
                row += char(uint8_t(v));  // blue
                row += char(uint8_t(v >> 8));
                row += char(uint8_t(v >> 16));
            }
        }
        // Extends the row with zeros to the padded length on which the sizes in the headers were
        // worked out.
        row.resize(rowBytes, '\0');
        bmp += row;
    }
    return bmp;
}

// Composite samples lie in one plane per channel, row by row from the top. There is no bounds
// check, so tests assert the size and the number of channels before they loop over samples.
uint16_t At(const Document& doc, size_t channel, int32_t x, int32_t y) {
    return doc.composite[channel][size_t(y) * size_t(doc.width) + size_t(x)];
}

// Transparency is a plane of its own beside the composite, with the same row order. Call this only
// for a document that has transparency, because the index is not checked.
uint16_t AlphaAt(const Document& doc, int32_t x, int32_t y) {
    return doc.transparency[size_t(y) * size_t(doc.width) + size_t(x)];
}

// GoogleTest builds a new fixture object for each test, so each test has its own dir_. Within one
// test the cases share that folder, and a file name used again means the earlier file is
// overwritten.
class DocumentFiles : public ::testing::Test {
protected:
    // Uses EXPECT and not ASSERT because ASSERT can stand only in functions returning void. A
    // failed write is recorded and the path is returned all the same.
    std::wstring Write(const std::wstring& name, const std::string& bytes) {
        const std::wstring path = dir_.File(name);
        EXPECT_TRUE(test_support::WriteTextFile(path, bytes));
        return path;
    }
    // A failed load is recorded with its reason, but the caller still gets a document. Callers
    // therefore assert mode and size before they index its samples.
    Document Load(const std::wstring& path) {
        Document doc;
        std::string error;
        EXPECT_TRUE(stand_in::LoadDocumentFile(path, doc, error)) << error;
        return doc;
    }
    test_support::TempDir dir_{"documents"};
};

// ---- Modes and depths from PNG and BMP bytes -----------------------------------------------

struct FileCase {
    const char* name;
    std::string bytes;
    ImageMode mode;
    // The depth of the opened document, not of the file: the 1-bit gray PNG and the 4-bit palette
    // PNG are both expected to open at 8 bits.
    int bits;
    // Counts the colour planes alone. Alpha is not part of the composite, so an RGBA file has 3
    // here and sets alpha as well.
    size_t channels;
    bool alpha;
    // The expected sample of document channel c (alpha is channel 3).
    std::function<uint32_t(int32_t, int32_t, int)> expected;
};

// Neighbours in x, in y and across channels differ, so swapped channels or shifted rows show up.
// For x 1, y 2, channel 1 it gives 37 + 22 + 80 = 139.
uint32_t Pattern8(uint32_t x, uint32_t y, int c) {
    return (x * 37 + y * 11 + uint32_t(c) * 80) % 256;
}
// Both bytes differ and vary, so a swapped byte order cannot pass.
uint32_t Pattern16(uint32_t x, uint32_t y, int c) {
    // The origin of channel 0 gives 1, which would read as 256 with its bytes exchanged.
    return (x * 4099 + y * 257 + uint32_t(c) * 20000 + 1) % 65536;
}

std::vector<FileCase> FileCases() {
    // An odd width leaves the 1-bit and 4-bit PNG rows ending inside a byte and makes the BMP rows
    // need padding. The size is asserted as 7 x 5 in the test that uses these cases.
    const uint32_t w = 7, h = 5;
    std::vector<uint32_t> palette;
    // Sixteen entries, as many as a 4-bit index can name. Red, green and blue move differently, so
    // they cannot be confused: entry 2 is red 32, green 223, blue 10.
    for (uint32_t i = 0; i < 16; ++i)
        palette.push_back((i * 16) << 16 | (255 - i * 16) << 8 | i * 5);
    const auto index = [](uint32_t x, uint32_t y) { return (x + 3 * y) % 16; };
    // Each file is built with the same pattern that its expected function repeats. For gray with
    // alpha, the file's channel 1 is alpha but the test asks for it as channel 3, hence the
    // mapping of 3 to 1. The 1-bit file expects its samples stretched to 0 and 255, while palette
    // files expect the bare indices.
    return {
        {"8-bit gray PNG", MakePng(w, h, 8, kPngGray, Pattern8), host_api::kModeGrayscale, 8, 1,
         false, [](int32_t x, int32_t y, int c) { return Pattern8(x, y, c); }},
        {"16-bit gray PNG", MakePng(w, h, 16, kPngGray, Pattern16), host_api::kModeGray16, 16, 1,
         false, [](int32_t x, int32_t y, int c) { return Pattern16(x, y, c); }},
        {"1-bit gray PNG",
         MakePng(w, h, 1, kPngGray, [](uint32_t x, uint32_t y, int) { return (x + y) % 2; }),
         host_api::kModeGrayscale, 8, 1, false,
         [](int32_t x, int32_t y, int) { return (x + y) % 2 ? 255u : 0u; }},
        {"8-bit RGB PNG", MakePng(w, h, 8, kPngRgb, Pattern8), host_api::kModeRGB, 8, 3, false,
         [](int32_t x, int32_t y, int c) { return Pattern8(x, y, c); }},
        {"16-bit RGB PNG", MakePng(w, h, 16, kPngRgb, Pattern16), host_api::kModeRGB48, 16, 3,
         false, [](int32_t x, int32_t y, int c) { return Pattern16(x, y, c); }},
        {"8-bit RGBA PNG", MakePng(w, h, 8, kPngRgba, Pattern8), host_api::kModeRGB, 8, 3, true,
         [](int32_t x, int32_t y, int c) { return Pattern8(x, y, c); }},
        {"16-bit RGBA PNG", MakePng(w, h, 16, kPngRgba, Pattern16), host_api::kModeRGB48, 16, 3,
         true, [](int32_t x, int32_t y, int c) { return Pattern16(x, y, c); }},
        {"8-bit gray PNG with alpha", MakePng(w, h, 8, kPngGrayAlpha, Pattern8),
         host_api::kModeGrayscale, 8, 1, true,
         [](int32_t x, int32_t y, int c) { return Pattern8(x, y, c == 3 ? 1 : 0); }},
        {"16-bit gray PNG with alpha", MakePng(w, h, 16, kPngGrayAlpha, Pattern16),
         host_api::kModeGray16, 16, 1, true,
         [](int32_t x, int32_t y, int c) { return Pattern16(x, y, c == 3 ? 1 : 0); }},
        {"8-bit palette PNG",
         MakePng(
             w, h, 8, kPngPalette, [&](uint32_t x, uint32_t y, int) { return index(x, y); },
             palette),
         host_api::kModeIndexed, 8, 1, false,
         [&](int32_t x, int32_t y, int) { return index(uint32_t(x), uint32_t(y)); }},
        {"4-bit palette PNG of odd width",
         MakePng(
             w, h, 4, kPngPalette, [&](uint32_t x, uint32_t y, int) { return index(x, y); },
             palette),
         host_api::kModeIndexed, 8, 1, false,
         [&](int32_t x, int32_t y, int) { return index(uint32_t(x), uint32_t(y)); }},
        {"24-bit BMP",
         MakeBmp(int32_t(w), int32_t(h), 24,
                 [](int32_t x, int32_t y) {
                     // Red goes into the high byte and blue into the low one, as MakeBmp expects
                     // when it writes the low byte first.
                     return Pattern8(x, y, 0) << 16 | Pattern8(x, y, 1) << 8 | Pattern8(x, y, 2);
                 }),
         host_api::kModeRGB, 8, 3, false,
         [](int32_t x, int32_t y, int c) { return Pattern8(x, y, c); }},
        {"8-bit palette BMP",
         MakeBmp(
             int32_t(w), int32_t(h), 8, [&](int32_t x, int32_t y) { return index(x, y); }, palette),
         host_api::kModeIndexed, 8, 1, false,
         [&](int32_t x, int32_t y, int) { return index(uint32_t(x), uint32_t(y)); }},
    };
}

TEST_F(DocumentFiles, ModesDepthsAndSamplesFollowTheFile) {
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        // The extension .img names no image format, so the loader has to tell the type from the
        // bytes themselves.
        const Document doc = Load(Write(L"case.img", c.bytes));
        // These are ASSERTs because the loops below index the planes without checks. A failure
        // here ends the whole test, so the cases after it are not run.
        ASSERT_EQ(doc.mode, c.mode);
        ASSERT_EQ(doc.bitsPerSample, c.bits);
        ASSERT_EQ(doc.width, 7);
        ASSERT_EQ(doc.height, 5);
        ASSERT_EQ(doc.composite.size(), c.channels);
        ASSERT_EQ(doc.hasTransparency(), c.alpha);
        // The generated PNGs carry no resolution and the BMPs give the same one in both
        // directions, so square pixels are expected.
        EXPECT_EQ(doc.pixelAspect, host_api::kPixelAspectOne);
        for (int32_t y = 0; y < doc.height; ++y) {
            for (int32_t x = 0; x < doc.width; ++x) {
                for (size_t ch = 0; ch < c.channels; ++ch)
                    ASSERT_EQ(At(doc, ch, x, y), c.expected(x, y, int(ch)))
                        << "channel " << ch << " at " << x << ", " << y;
                if (c.alpha) {
                    ASSERT_EQ(AlphaAt(doc, x, y), c.expected(x, y, 3));
                }
            }
        }
    }
}

TEST_F(DocumentFiles, ColourTablesComeWithIndexedFiles) {
    // Each colour has distinct bytes where it matters for order: 0x0A141E is red 10, green 20,
    // blue 30, and would come out as 30, 20, 10 with red and blue exchanged.
    const std::vector<uint32_t> palette = {0x0A141E, 0xFF0000, 0x00FF00, 0x123456, 0xFEDCBA};
    struct Case {
        const char* name;
        std::string bytes;
    };
    // BMP colour tables are stored blue, green, red: the same colours as 0x00RRGGBB words.
    const Case cases[] = {
        {"PNG", MakePng(
                    5, 1, 8, kPngPalette, [](uint32_t x, uint32_t, int) { return x; }, palette)},
        {"BMP", MakeBmp(
                    5, 1, 8, [](int32_t x, int32_t) { return uint32_t(x); }, palette)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Document doc = Load(Write(L"indexed.img", c.bytes));
        ASSERT_EQ(doc.mode, host_api::kModeIndexed);
        // Pixel x of the single row holds index x, so one pass checks both the table entry and the
        // index that uses it. Entries past the fifth are not compared, as the files do not define
        // them.
        for (size_t i = 0; i < palette.size(); ++i) {
            EXPECT_EQ(doc.palette[0][i], uint8_t(palette[i] >> 16)) << "entry " << i;
            EXPECT_EQ(doc.palette[1][i], uint8_t(palette[i] >> 8)) << "entry " << i;
            EXPECT_EQ(doc.palette[2][i], uint8_t(palette[i])) << "entry " << i;
            EXPECT_EQ(At(doc, 0, int32_t(i), 0), i);
        }
    }
}

// ---- Written through WIC and read back -----------------------------------------------------

Document SmallCard(ImageMode mode, bool transparency) {
    stand_in::TestCardRecipe recipe;
    recipe.name = "small";
    recipe.width = 64;
    recipe.height = 48;
    recipe.mode = mode;
    // Cards from here do not have square pixels; the round-trip test sets the aspect to one before
    // it saves.
    recipe.pixelAspect = stand_in::kNtscPixelAspect;
    recipe.transparency = transparency;
    return stand_in::MakeTestCard(recipe);
}

// Compares shape first, since the loops index actual by the sizes of expected. The tolerance
// applies to the colour samples, while transparency must match exactly. A failed ASSERT leaves
// this helper only, so the calling test carries on after it. The pixel aspect is not compared.
void ExpectSameSamples(const Document& expected, const Document& actual, int tolerance) {
    ASSERT_EQ(actual.mode, expected.mode);
    ASSERT_EQ(actual.bitsPerSample, expected.bitsPerSample);
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    ASSERT_EQ(actual.composite.size(), expected.composite.size());
    ASSERT_EQ(actual.hasTransparency(), expected.hasTransparency());
    for (size_t c = 0; c < expected.composite.size(); ++c)
        for (size_t i = 0; i < expected.composite[c].size(); ++i)
            ASSERT_LE(std::abs(int(actual.composite[c][i]) - int(expected.composite[c][i])),
                      tolerance)
                << "channel " << c << " sample " << i;
    for (size_t i = 0; i < expected.transparency.size(); ++i)
        ASSERT_EQ(actual.transparency[i], expected.transparency[i]) << "alpha sample " << i;
}

TEST_F(DocumentFiles, WrittenFilesReadBackUnchanged) {
    struct Case {
        const char* name;
        ImageMode mode;
        bool transparency;
        // The format to write is passed explicitly, because the path has the same neutral
        // extension in each case.
        stand_in::ImageFileType type;
    };
    const Case cases[] = {
        {"gray PNG", host_api::kModeGrayscale, false, stand_in::ImageFileType::kPng},
        {"16-bit gray PNG", host_api::kModeGray16, false, stand_in::ImageFileType::kPng},
        {"indexed PNG", host_api::kModeIndexed, false, stand_in::ImageFileType::kPng},
        {"RGB PNG", host_api::kModeRGB, false, stand_in::ImageFileType::kPng},
        {"48-bit RGB PNG", host_api::kModeRGB48, false, stand_in::ImageFileType::kPng},
        {"RGB PNG with alpha", host_api::kModeRGB, true, stand_in::ImageFileType::kPng},
        {"48-bit RGB PNG with alpha", host_api::kModeRGB48, true, stand_in::ImageFileType::kPng},
        {"RGB BMP", host_api::kModeRGB, false, stand_in::ImageFileType::kBmp},
        {"gray TIFF", host_api::kModeGrayscale, false, stand_in::ImageFileType::kTiff},
        {"RGB TIFF", host_api::kModeRGB, false, stand_in::ImageFileType::kTiff},
        {"48-bit RGB TIFF", host_api::kModeRGB48, false, stand_in::ImageFileType::kTiff},
        {"indexed TIFF", host_api::kModeIndexed, false, stand_in::ImageFileType::kTiff},
        {"RGB TIFF with alpha", host_api::kModeRGB, true, stand_in::ImageFileType::kTiff},
        {"48-bit RGB TIFF with alpha", host_api::kModeRGB48, true, stand_in::ImageFileType::kTiff},
        {"indexed BMP", host_api::kModeIndexed, false, stand_in::ImageFileType::kBmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document card = SmallCard(c.mode, c.transparency);
        card.pixelAspect = host_api::kPixelAspectOne;
        // The path is the same for each case, so from the second one on the writer also has to
        // replace a plain file that is already there.
        const std::wstring path = dir_.File(L"written.img");
        std::string error;
        ASSERT_TRUE(stand_in::SaveDocumentFile(card, path, c.type, error)) << error;
        const Document loaded = Load(path);
        // PNG and BMP, and TIFF as written here, are expected to lose nothing, so the tolerance is
        // zero even for 16-bit samples.
        ExpectSameSamples(card, loaded, 0);
        if (c.mode == host_api::kModeIndexed) {
            // The comparison covers the whole colour table, including entries that no pixel of the
            // card uses.
            EXPECT_EQ(std::memcmp(loaded.palette, card.palette, sizeof card.palette), 0);
        }
    }
}

// The writer writes over a plain file alone: never through a link, never over a read-only
// file, and never makes a file where a link that leads nowhere points.
TEST_F(DocumentFiles, TheWriterNeverWritesThroughALinkOrOverAReadOnlyFile) {
    const std::string kept = "the user's own file";
    struct Case {
        const char* name;
        // Sets up the obstacle at the path before the save is tried. An ASSERT inside it returns
        // from the function alone: the failure is recorded, but the loop still goes on to the
        // save.
        std::function<void(const std::wstring& path)> arrange;
        // A part of the expected message, so the rest of the wording, such as the path, may change
        // freely.
        const char* reason;
    };
    const std::wstring users = dir_.File(L"users.txt");
    const std::wstring gone = dir_.File(L"gone.txt");
    const Case cases[] = {
        {"a link to the user's file",
         [&](const std::wstring& path) {
             ASSERT_TRUE(test_support::MakeSymbolicLink(users, path));
         },
         "is a link"},
        {"a link that leads nowhere",
         [&](const std::wstring& path) {
             // The target has to exist and then go, in this order, to leave a link that points to
             // a missing file. A writer that followed the link would create gone.txt, which the
             // check at the end of the loop would find.
             ASSERT_TRUE(test_support::WriteTextFile(gone, ""));
             ASSERT_TRUE(test_support::MakeSymbolicLink(gone, path));
             ASSERT_TRUE(DeleteFileW(gone.c_str()));  // what the link leads to goes, not the link
         },
         "cannot be created as a new file"},
        {"a read-only file",
         [&](const std::wstring& path) {
             ASSERT_TRUE(test_support::WriteTextFile(path, kept));
             ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
         },
         "is read-only, so it is left as it is"},
        {"a folder",
         [](const std::wstring& path) { ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)); },
         "is a folder, not a file"},
    };
    // Numbers the paths so that each case has its own. The link, the read-only file or the folder
    // of an earlier case stays in place and would block the next one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The user's file is written afresh for each case, so damage done in one case cannot be
        // blamed on the next.
        ASSERT_TRUE(test_support::WriteTextFile(users, kept));
        const std::wstring path = dir_.File(L"picture" + std::to_wstring(++n) + L".png");
        c.arrange(path);
        std::string error;
        EXPECT_FALSE(stand_in::SaveDocumentFile(SmallCard(host_api::kModeRGB, false), path,
                                                stand_in::ImageFileType::kPng, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        std::string bytes;
        // Checked after each case, though just the first one links to this file. The return value
        // of the save is not enough: a writer could fail after it had already emptied the link's
        // target.
        EXPECT_TRUE(test_support::ReadTextFile(users, bytes));
        EXPECT_EQ(bytes, kept);
        EXPECT_FALSE(test_support::Exists(gone));
    }
}

// JPEG loses detail but keeps flat areas: quadrants of one colour each.
TEST_F(DocumentFiles, JpegFilesOpenAsRgbOrGray) {
    // Indexed by quadrant, then channel. The gray case has one channel and so uses the first
    // column: 200, 20, 30 and 128.
    const uint16_t colours[4][3] = {{200, 30, 40}, {20, 180, 60}, {30, 60, 220}, {128, 128, 128}};
    struct Case {
        const char* name;
        ImageMode mode;
        size_t channels;
    };
    const Case cases[] = {{"RGB", host_api::kModeRGB, 3}, {"gray", host_api::kModeGrayscale, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quadrant number is (y / 32) * 2 + x / 32, so x 40, y 10 falls in quadrant 1, top
        // right. The borders at 32 lie on JPEG block borders, even where colour is stored at half
        // resolution, so the quadrants do not bleed into each other.
        const Document flat = stand_in::MakeDocument(
            c.mode, 64, 64, int(c.channels),
            [&](int ch, int32_t x, int32_t y) { return colours[(y / 32) * 2 + x / 32][ch]; });
        const std::wstring path = dir_.File(L"flat.jpg");
        std::string error;
        ASSERT_TRUE(stand_in::SaveDocumentFile(flat, path, stand_in::ImageFileType::kJpeg, error))
            << error;
        const Document loaded = Load(path);
        ASSERT_EQ(loaded.mode, c.mode);
        ASSERT_EQ(loaded.composite.size(), c.channels);
        // Samples the middle of each quadrant, well away from its edges: quadrant 2 is read at x
        // 16, y 48. A tolerance of 6 levels leaves room for quantisation and colour conversion.
        for (int q = 0; q < 4; ++q)
            for (size_t ch = 0; ch < c.channels; ++ch)
                EXPECT_NEAR(At(loaded, ch, (q % 2) * 32 + 16, (q / 2) * 32 + 16), colours[q][ch], 6)
                    << "quadrant " << q << " channel " << ch;
    }
}

TEST_F(DocumentFiles, DeviceFramesAreWrittenTopDown) {
    // Two lines bottom-up: the first line in memory is the picture's bottom line.
    const uint8_t frame[2][6] = {{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}};
    stand_in::BgrImage image;
    image.pixels = &frame[0][0];
    image.width = 2;
    image.height = 2;
    // Two pixels of three bytes with no padding, so the second line starts right after the first.
    image.lineBytes = 6;
    image.bottomUp = true;
    const std::wstring path = dir_.File(L"frame.png");
    std::string error;
    ASSERT_TRUE(stand_in::SaveBgrImagePng(image, path, error)) << error;
    const Document loaded = Load(path);
    ASSERT_EQ(loaded.mode, host_api::kModeRGB);
    // Pixels in memory are blue, green, red, while document channels are red, green, blue, so blue
    // is channel 2. The top line is the second one in memory: its first pixel is 10, 20, 30 and
    // its blue is 10.
    EXPECT_EQ(At(loaded, 2, 0, 0), 10);  // top-left blue
    EXPECT_EQ(At(loaded, 0, 1, 0), 60);  // top-right red
    EXPECT_EQ(At(loaded, 1, 0, 1), 2);   // bottom-left green
}

// ---- Files that cannot be read -----------------------------------------------------------

// The bytes with `count` of them from `at` on replaced.
std::string Spoiled(std::string bytes, size_t at, size_t count, char with = '\x5A') {
    // Stops at the end of the bytes, so a count that reaches too far is cut short and the length
    // never changes. The string is taken by value, which leaves the caller's copy whole for the
    // next case.
    for (size_t i = at; i < at + count && i < bytes.size(); ++i) bytes[i] = with;
    return bytes;
}

// A PNG's signature and header chunk, with a scrap of pixel data and its end.
std::string MakePngHeader(uint32_t width, uint32_t height) {
    // The first 33 bytes are the 8-byte signature and the 25-byte header chunk: length 4, type 4,
    // data 13, checksum 4.
    const std::string small = MakePng(1, 1, 8, kPngGray, Pattern8);
    std::string png = small.substr(0, 33);
    std::string header;
    PutBig32(header, width);
    PutBig32(header, height);
    // The length is given because the literal holds null bytes, at which a string made from a
    // plain pointer would stop.
    header += std::string("\x08\0\0\0\0", 5);
    // Keeps the signature and drops the old header chunk. The new one goes through PutChunk and so
    // has a correct checksum; a reader must then refuse it for its size and not as damaged.
    png.resize(8);
    PutChunk(png, "IHDR", header);
    return png + small.substr(33);
}

// The BMP with the size its header gives changed (its pixels stay as few as they were).
std::string BmpOfSize(std::string bmp, uint32_t width, uint32_t height) {
    std::string sides;
    PutLittle32(sides, width);
    PutLittle32(sides, height);
    // Width and height are two 4-byte fields at offset 18, after the 14-byte file header and the
    // 4-byte size of the information header. Eight bytes replace eight, so nothing after them
    // moves.
    return bmp.replace(18, 8, sides);
}

// A JPEG of nothing but its markers: a frame header of the size after metadata of
// `metadataBytes`, then its end.
std::string JpegHeader(uint16_t width, uint16_t height, size_t metadataBytes) {
    std::string jpeg = "\xFF\xD8";
    // Writes one marker segment. Its big-endian length counts its own two bytes as well as the
    // body, so a body may have at most 65533 bytes; the 60000 bytes used below fit in one segment.
    const auto segment = [&](char marker, const std::string& body) {
        jpeg += std::string("\xFF") + marker;
        jpeg += char((body.size() + 2) >> 8);
        jpeg += char((body.size() + 2) & 0xFF);
        jpeg += body;
    };
    segment('\xE0', std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
    // The filler pushes the frame header, and with it the picture's size, far into the file. A
    // reader that looks at the first few kilobytes alone would not find the size.
    if (metadataBytes > 0) segment('\xE1', std::string(metadataBytes, 'm'));
    std::string frame = "\x08";
    // A JPEG frame header gives the height before the width, the reverse of the parameter order
    // here.
    frame += {char(height >> 8), char(height & 0xFF), char(width >> 8), char(width & 0xFF)};
    frame += std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
    segment('\xC0', frame);
    return jpeg + "\xFF\xD9";
}

// A little-endian TIFF whose one directory gives the size as two LONGs, and nothing else.
std::string TiffHeader(uint32_t width, uint32_t height) {
    // Byte-order mark, the offset 8 of the directory, and its entry count of 2. The explicit
    // length of 10 keeps the null bytes in the literal.
    std::string tiff("II*\0\x08\0\0\0\x02\0", 10);
    // The first element is the low byte of the tag and the next byte, 1, is its high byte, so the
    // tags are 256 for width and 257 for height. Both entries are of type 4, a 32-bit value, with
    // a count of one.
    for (const auto& [tag, value] : {std::pair<char, uint32_t>{0, width}, {1, height}}) {
        tiff += std::string{tag, '\x01', '\x04', '\0', '\x01', '\0', '\0', '\0'};
        PutLittle32(tiff, value);
    }
    // Four zero bytes in place of the offset of a next directory, which ends the chain.
    return tiff + std::string(4, '\0');
}

TEST_F(DocumentFiles, UnreadableFilesGiveReasons) {
    // The pixel data of this PNG starts at byte 41, after the 33 bytes of signature and header and
    // the 8 bytes of the next chunk's length and type. Spoiling 16 bytes from 45 therefore hits
    // the stored block's length, its inverted copy and the first pixels, while the header stays
    // good and still gives a size.
    const std::string png = MakePng(16, 16, 8, kPngRgb, Pattern8);
    // Has 54 bytes of headers and four rows of 24 bytes, 150 in all. Byte 14 begins the size of
    // the information header and byte 28 the bits per pixel, which the spoiled cases change. Cut
    // to 60 bytes, it keeps both headers and just two pixels.
    const std::string bmp = MakeBmp(8, 4, 24, [](int32_t x, int32_t y) { return uint32_t(x * y); });
    CreateDirectoryW(dir_.File(L"folder.png").c_str(), nullptr);
    struct Case {
        const char* name;
        std::wstring path;
        const char* reason;
    };
    // The size cases separate the two limits. 10000 x 10000 has sides within 32767 but 100000000
    // pixels, more than the 67108864 allowed; 40000 x 8 has few pixels but one side too long.
    // 4000000000 does not fit a signed 32-bit integer, so the expected message also shows that
    // sizes are reported unsigned.
    const Case cases[] = {
        {"missing", dir_.File(L"absent.png"), "no such file"},
        {"in a missing folder", dir_.File(L"nowhere\\absent.png"), "no such file"},
        {"a folder", dir_.File(L"folder.png"), "folder"},
        {"text", Write(L"notes.png", "these are not pixels\n"), "not a PNG, BMP, TIFF or JPEG"},
        {"empty", Write(L"empty.bmp", ""), "not a PNG, BMP, TIFF or JPEG"},
        {"truncated PNG", Write(L"cut.png", png.substr(0, png.size() / 2)),
         "cut.png\": the PNG image is damaged or incomplete"},
        {"PNG of its header alone", Write(L"header.png", png.substr(0, 33)),
         "the PNG image is damaged or incomplete"},
        {"PNG whose data is spoiled", Write(L"spoiled.png", Spoiled(png, 45, 16)),
         "the PNG image is damaged or incomplete"},
        {"BMP whose header has the wrong size", Write(L"header.bmp", Spoiled(bmp, 14, 1)),
         "the BMP image is damaged or incomplete"},
        {"BMP of 7 bits per pixel", Write(L"bits.bmp", Spoiled(bmp, 28, 1, '\x07')),
         "the BMP image is damaged or incomplete"},
        {"BMP cut short", Write(L"short.bmp", bmp.substr(0, 60)),
         "the BMP image is damaged or incomplete"},
        {"PNG header of 65535 x 65535", Write(L"huge.png", MakePngHeader(65535, 65535)),
         "it is 65535 x 65535 pixels; the host opens documents of at most 32767 pixels a side"},
        {"BMP header of 65535 x 65535", Write(L"huge.bmp", BmpOfSize(bmp, 65535, 65535)),
         "it is 65535 x 65535 pixels; the host opens documents of at most 32767 pixels a side"},
        {"PNG header of 10000 x 10000", Write(L"many.png", MakePngHeader(10000, 10000)),
         "the host opens documents of at most 32767 pixels a side and 67108864 pixels in all"},
        {"JPEG header of 65500 x 65500", Write(L"huge.jpg", JpegHeader(65500, 65500, 0)),
         "it is 65500 x 65500 pixels; the host opens documents of at most 32767 pixels a side"},
        {"JPEG header of 40000 x 8 after 60000 bytes of metadata",
         Write(L"late.jpg", JpegHeader(40000, 8, 60000)),
         "it is 40000 x 8 pixels; the host opens documents of at most 32767 pixels a side"},
        {"TIFF of 4000000000 x 4000000000",
         Write(L"huge.tif", TiffHeader(4000000000u, 4000000000u)),
         "it is 4000000000 x 4000000000 pixels; the host opens documents of at most 32767 pixels"},
        {"no name", L"", "no document file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        // A marker value: none of the pictures described above is 3 pixels wide, so a width
        // written by a failed load would be noticed.
        doc.width = 3;
        std::string error;
        EXPECT_FALSE(stand_in::LoadDocumentFile(c.path, doc, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(doc.width, 3) << "a failed load leaves the document as it was";
    }
}

// ---- Files the editor would not open as RGB, and files of several pages --------------------

test_support::ImagePage SolidPage(const GUID* format, uint32_t width, uint32_t height,
                                  const std::vector<uint8_t>& pixel) {
    // The fourth value is the size of one pixel in bytes, taken from the pixel itself, so it has
    // to suit the format passed. The pixels follow one another with no padding between rows.
    test_support::ImagePage page{format, width, height, uint32_t(pixel.size()), {}};
    for (uint32_t i = 0; i < width * height; ++i)
        page.pixels.insert(page.pixels.end(), pixel.begin(), pixel.end());
    return page;
}

TEST_F(DocumentFiles, CmykJpegOpensAsACmykDocument) {
    // The values accepted below are 20 or 235, 120 or 135, 200 or 55, and 40 or 215. They lie at
    // least 15 apart, so channels in the wrong order still fail despite the tolerance of 4.
    const std::vector<uint8_t> ink = {20, 120, 200, 40};
    const std::wstring path = dir_.File(L"cmyk.jpg");
    std::string error;
    ASSERT_TRUE(test_support::WriteImageFile(path, GUID_ContainerFormatJpeg,
                                             {SolidPage(&GUID_WICPixelFormat32bppCMYK, 16, 8, ink)},
                                             error))
        << error;
    const Document doc = Load(path);
    ASSERT_EQ(doc.mode, host_api::kModeCMYK);
    ASSERT_EQ(doc.composite.size(), 4u);
    EXPECT_EQ(doc.width, 16);
    EXPECT_EQ(doc.height, 8);
    EXPECT_EQ(doc.bitsPerSample, 8);
    EXPECT_FALSE(doc.hasTransparency());
    // Adobe's CMYK JPEGs hold their inks inverted, which this writer and reader do not agree
    // on: each channel holds its ink, or the ink inverted, in the file's order.
    for (size_t c = 0; c < 4; ++c) {
        // A point near the middle of the 16 x 8 picture; with one ink mix throughout, one sample
        // per channel is enough.
        const int read = At(doc, c, 7, 3);
        EXPECT_TRUE(std::abs(read - ink[c]) <= 4 || std::abs(read - (255 - ink[c])) <= 4)
            << "ink " << c << " read as " << read;
    }
}

TEST_F(DocumentFiles, AFileOfSeveralPagesOpensItsFirstAndSaysSo) {
    const std::wstring several = dir_.File(L"pages.tif");
    const std::wstring single = dir_.File(L"page.tif");
    std::string error;
    // The later pages differ from the first in size, and the second in format too, so opening the
    // wrong page would show in the mode, the size or the sample.
    ASSERT_TRUE(
        test_support::WriteImageFile(several, GUID_ContainerFormatTiff,
                                     {SolidPage(&GUID_WICPixelFormat8bppGray, 8, 4, {90}),
                                      SolidPage(&GUID_WICPixelFormat24bppBGR, 5, 3, {1, 2, 3}),
                                      SolidPage(&GUID_WICPixelFormat8bppGray, 2, 2, {7})},
                                     error))
        << error;
    // The same first page alone in a file, so that the note's absence can depend on nothing but
    // the number of pages.
    ASSERT_TRUE(test_support::WriteImageFile(single, GUID_ContainerFormatTiff,
                                             {SolidPage(&GUID_WICPixelFormat8bppGray, 8, 4, {90})},
                                             error))
        << error;
    const Document first = Load(several);
    EXPECT_EQ(first.mode, host_api::kModeGrayscale);
    EXPECT_EQ(first.width, 8);
    EXPECT_EQ(first.height, 4);
    EXPECT_EQ(At(first, 0, 3, 2), 90);
    EXPECT_NE(first.note.find("page 1 of 3"), std::string::npos) << first.note;
    EXPECT_EQ(Load(single).note, "");
}

TEST_F(DocumentFiles, APalettePngsTransparentEntriesBecomeTheTransparency) {
    const std::vector<uint32_t> palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // Three opacities for four entries: the pixel at x 1, y 0 uses entry 1 and must have alpha
    // 128, while entry 3 has none listed and must read 255.
    const std::vector<uint8_t> opacities = {0, 128, 255};  // the fourth entry stays opaque
    const auto index = [](uint32_t x, uint32_t y) { return (x + y) % 4; };
    struct Case {
        const char* name;
        int depth;
    };
    // At 2 bits, five pixels take 10 bits, so each row runs into a second, partly filled byte, and
    // indices must be unpacked before their opacities are looked up.
    for (const Case& c : {Case{"8-bit", 8}, Case{"2-bit", 2}}) {
        SCOPED_TRACE(c.name);
        const Document doc =
            Load(Write(L"clear.png", MakePng(
                                         5, 3, c.depth, kPngPalette,
                                         [&](uint32_t x, uint32_t y, int) { return index(x, y); },
                                         palette, opacities)));
        ASSERT_EQ(doc.mode, host_api::kModeIndexed);
        ASSERT_TRUE(doc.hasTransparency());
        for (int32_t y = 0; y < doc.height; ++y)
            for (int32_t x = 0; x < doc.width; ++x) {
                const uint32_t entry = index(uint32_t(x), uint32_t(y));
                // The composite must still hold the palette index: the opacity goes into the
                // transparency plane and does not turn the document into RGB.
                ASSERT_EQ(At(doc, 0, x, y), entry);
                ASSERT_EQ(AlphaAt(doc, x, y), entry < opacities.size() ? opacities[entry] : 255)
                    << "at " << x << ", " << y;
            }
    }
}

// ---- Channel reads -------------------------------------------------------------------------

constexpr uint8_t kGuard = 0xEE;

// Width and height differ so that a mix-up of rows and columns shows. Colour samples run from 1 to
// 200, below the guard value of 238, and the transparency is a flat 77, so an untouched byte can
// be told from a written one.
Document SmallRgb(bool transparency) {
    Document doc =
        stand_in::MakeDocument(host_api::kModeRGB, 12, 9, 3, [](int c, int32_t x, int32_t y) {
            return 1 + (x * 13 + y * 7 + c * 50) % 200;  // never the guard value
        });
    if (transparency) doc.transparency.assign(12 * 9, 77);
    return doc;
}

// Interleaved memory: each read fills one lane of `lanes`, rows padded.
struct Interleaved {
    // Sizes the memory as the rows with their padding plus a margin at each end. Twelve pixels in
    // 4 lanes with 7 bytes of padding make rows of 55 bytes; nine rows and two margins of 32 come
    // to 559.
    Interleaved(int32_t width, int32_t height, int lanes, int padding, bool bottomUp)
        : width(width),
          height(height),
          lanes(lanes),
          rowBytes(width * lanes + padding),
          bytes(size_t(rowBytes * height + 2 * kMargin), kGuard),
          bottomUp(bottomUp) {}

    // Describes one lane in bits, as the host's layout wants it: lane 2 of 4 has a column step of
    // 32 and an offset of 16. For bottom-up memory the pointer goes to the last row and the row
    // step is negative, so adding it walks back towards the start. The pointer refers into bytes,
    // which must not be resized while a layout is in use.
    host_api::PlaneLayout Layout(int lane) {
        uint8_t* first = bytes.data() + kMargin + (bottomUp ? rowBytes * (height - 1) : 0);
        return {first, (bottomUp ? -rowBytes : rowBytes) * 8, lanes * 8, lane * 8, 8};
    }
    // Finds a sample with positive row numbers from the start of the memory, without using Layout,
    // so a mistake in the negative row step cannot cancel itself out. In nine bottom-up rows, y 0
    // is row 8.
    uint8_t at(int lane, int32_t x, int32_t y) const {
        const int32_t row = bottomUp ? height - 1 - y : y;
        return bytes[size_t(kMargin + row * rowBytes + x * lanes + lane)];
    }
    // Has a meaning only for an index that IsSample accepts; below the margin the subtraction
    // wraps round, and in the padding the result is no real lane.
    int LaneOf(size_t index) const {
        return int((index - size_t(kMargin)) % size_t(rowBytes) % size_t(lanes));
    }
    // True for bytes that belong to a pixel, whichever lane they are in, and false for both
    // margins and the padding. In rows of 55 bytes with 48 in use, the offsets 48 to 54 are
    // padding. The early return also keeps the unsigned subtraction from wrapping.
    bool IsSample(size_t index) const {
        if (index < size_t(kMargin)) return false;
        const size_t inside = index - size_t(kMargin);
        return inside < size_t(rowBytes * height) &&
               inside % size_t(rowBytes) < size_t(width * lanes);
    }

    // Guard bytes before the first row and after the last one, so that a read running over either
    // end lands in memory that the test can check.
    static constexpr int32_t kMargin = 32;
    int32_t width, height;
    int lanes;
    // Must stay declared before bytes: members are initialised in the order of their declaration,
    // and the size of bytes is worked out from rowBytes.
    int32_t rowBytes;
    std::vector<uint8_t> bytes;
    bool bottomUp;
};

TEST(ChannelReads, HonourRowBitsColumnBitsAndBitOffset) {
    const Document doc = SmallRgb(true);
    // The rectangle's order is top, left, bottom, right: nine rows of twelve columns.
    const PixelRect all{0, 0, 9, 12};
    // Source and destination are the same rectangle, so samples must arrive unscaled and can be
    // compared one to one.
    const host_api::ScaleRects scaling{all, all};
    struct Case {
        const char* name;
        int lanes, padding;
        bool bottomUp;
    };
    const Case cases[] = {{"RGBA, packed rows", 4, 0, false},
                          {"RGBA, padded rows", 4, 7, false},
                          {"bottom-up, padded", 4, 3, true},
                          {"five lanes", 5, 1, false}};
    const int channels[] = {0, 1, 2, stand_in::kTransparencyChannelIndex};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Interleaved memory(12, 9, c.lanes, c.padding, c.bottomUp);
        // The four reads go into the same memory one after another, and the checks come after the
        // last, so a read that spills into a neighbouring lane spoils a value found there or is
        // caught when that lane is compared.
        for (int lane = 0; lane < 4; ++lane) {
            PixelRect wrote{};
            const host_api::PlaneLayout layout = memory.Layout(lane);
            ASSERT_EQ(stand_in::ReadChannel(doc, channels[lane], scaling, all, layout, &wrote),
                      stand_in::kReadDone);
            EXPECT_EQ(wrote.bottom, 9);
            EXPECT_EQ(wrote.right, 12);
        }
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                for (int lane = 0; lane < 3; ++lane)
                    ASSERT_EQ(memory.at(lane, x, y), At(doc, size_t(lane), x, y));
                ASSERT_EQ(memory.at(3, x, y), 77);
            }
        // Bytes between rows, past the lanes read, and around the memory keep their guard.
        for (size_t i = 0; i < memory.bytes.size(); ++i) {
            // IsSample has to be asked first, as LaneOf means nothing outside the pixels. With
            // five lanes the last is never read, so it must hold the guard even inside a row.
            if (!memory.IsSample(i) || memory.LaneOf(i) >= 4) {
                ASSERT_EQ(memory.bytes[i], kGuard) << "byte " << i;
            }
        }
    }
}

TEST(ChannelReads, UnusableRequestsWriteNothing) {
    const Document rgb = SmallRgb(false);
    Document ragged = SmallRgb(false);
    // Leaves channel 1 with 107 samples for 108 pixels; reading it by the document's size would
    // run past its end.
    ragged.composite[1].pop_back();
    const PixelRect all{0, 0, 9, 12};
    struct Case {
        const char* name;
        const Document* doc;
        int channel;
        PixelRect source;
        bool nullData;
        int32_t depth, rowBits, colBits, bitOffset;
    };
    // The plain request has depth 8, rows of 96 bits (12 pixels of 8), columns of 8 bits and
    // offset 0. Each case departs from it in one respect, so a refusal can be traced to that one.
    // The empty source has top and bottom both at 4.
    const Case cases[] = {
        {"null data", &rgb, 0, all, true, 8, 96, 8, 0},
        {"depth 16", &rgb, 0, all, false, 16, 96, 8, 0},
        {"depth 1", &rgb, 0, all, false, 1, 96, 8, 0},
        {"row bits off a byte", &rgb, 0, all, false, 8, 97, 8, 0},
        {"column bits off a byte", &rgb, 0, all, false, 8, 96, 4, 0},
        {"bit offset off a byte", &rgb, 0, all, false, 8, 96, 8, 3},
        {"no fourth channel", &rgb, 3, all, false, 8, 96, 8, 0},
        {"negative channel", &rgb, -2, all, false, 8, 96, 8, 0},
        {"no transparency", &rgb, stand_in::kTransparencyChannelIndex, all, false, 8, 96, 8, 0},
        {"channel shorter than the document", &ragged, 1, all, false, 8, 96, 8, 0},
        {"empty source", &rgb, 0, {4, 4, 4, 9}, false, 8, 96, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> memory(12 * 9 + 64, kGuard);
        // The layout takes its depth last, whereas the case table lists it first. The data starts
        // 32 bytes in, which leaves guard bytes on both sides of the 108 that a full read would
        // fill.
        const host_api::PlaneLayout layout{c.nullData ? nullptr : memory.data() + 32, c.rowBits,
                                           c.colBits, c.bitOffset, c.depth};
        // Starts as a rectangle that is not empty, so the height of zero checked below must have
        // been set by the refused read.
        PixelRect wrote{1, 1, 2, 2};
        EXPECT_NE(stand_in::ReadChannel(*c.doc, c.channel, {c.source, all}, all, layout, &wrote),
                  0);
        EXPECT_EQ(wrote.bottom - wrote.top, 0);
        for (uint8_t byte : memory) ASSERT_EQ(byte, kGuard);
    }
}

// A 16-bit document arrives rounded to 8 bits; an indexed one keeps its indices when scaled.
TEST(ChannelReads, ConvertSixteenBitsAndKeepIndices) {
    // Each sample lies just below the middle between two 8-bit levels; the last is full scale.
    const auto sample = [](int32_t x) { return std::min(x * 257 + 128, 65535); };
    // The samples tell rounding from dropping the low byte: for x 200 the sample is 51528, which
    // divided by 257 is 200.498 and rounds to 200, while its high byte is 201. At x 255 the
    // formula would pass 65535, so it is capped there.
    const Document wide = stand_in::MakeDocument(
        host_api::kModeRGB48, 256, 1, 3, [&](int, int32_t x, int32_t) { return sample(x); }, 16);
    const PixelRect row{0, 0, 1, 256};
    std::vector<uint8_t> out(256);
    // The last argument is null here, so the read must also work when the caller does not ask
    // which area was written.
    ASSERT_EQ(
        stand_in::ReadChannel(wide, 1, {row, row}, row, {out.data(), 256 * 8, 8, 0, 8}, nullptr),
        stand_in::kReadDone);
    for (int x = 0; x < 256; ++x)  // x + 128/257 is x + 0.498, which rounds to x
        EXPECT_EQ(out[size_t(x)], x) << sample(x);

    // Indices 9 and 250 are far apart, so blending neighbours would give a value between them,
    // such as 129, that names an unrelated colour.
    Document indexed =
        stand_in::MakeDocument(host_api::kModeIndexed, 31, 23, 1,
                               [](int, int32_t x, int32_t y) { return (x + y) % 3 ? 9 : 250; });
    const PixelRect source{0, 0, 23, 31};
    // The first destination shrinks the 31 x 23 source to 13 x 10 and the second enlarges it to 70
    // x 50. Neither ratio is whole, so most destination pixels do not line up with a source pixel.
    for (const PixelRect& destination : {PixelRect{0, 0, 10, 13}, PixelRect{0, 0, 50, 70}}) {
        const int32_t w = destination.right, h = destination.bottom;
        std::vector<uint8_t> plane(size_t(w * h));
        ASSERT_EQ(stand_in::ReadChannel(indexed, 0, {source, destination}, destination,
                                        {plane.data(), w * 8, 8, 0, 8}, nullptr),
                  stand_in::kReadDone);
        for (uint8_t index : plane) ASSERT_TRUE(index == 9 || index == 250) << int(index);
    }
}

// ---- Test cards ----------------------------------------------------------------------------

bool IsWhite(const Document& doc, int32_t x, int32_t y) {
    // Full scale depends on the depth, so the same test of white works for 8-bit and 16-bit cards.
    // Indexed cards are judged by the colour their index leads to, since the index itself says
    // nothing about brightness.
    const uint32_t top = doc.bitsPerSample == 16 ? 65535 : 255;
    if (doc.mode == host_api::kModeIndexed) {
        const uint16_t i = At(doc, 0, x, y);
        return doc.palette[0][i] == 255 && doc.palette[1][i] == 255 && doc.palette[2][i] == 255;
    }
    for (size_t c = 0; c < doc.composite.size(); ++c)
        if (At(doc, c, x, y) != top) return false;
    return true;
}

TEST(TestCards, StandardCardsHaveTheirSizesModesAndAspects) {
    std::set<std::string> names;
    // Set as the loop meets a card of each kind; a single card may set several. They are checked
    // once after the loop, so the order of the standard cards does not matter.
    bool sawHd = false, sawNtsc = false, sawPal = false, sawDeep = false, sawAlpha = false;
    for (const stand_in::TestCardRecipe& recipe : stand_in::StandardTestCards()) {
        SCOPED_TRACE(recipe.name);
        EXPECT_TRUE(names.insert(recipe.name).second) << "names are unique";
        stand_in::TestCardRecipe found;
        // Looks the recipe up again by its own name, which shows that the list and the search
        // agree on the names.
        ASSERT_TRUE(stand_in::FindTestCard(recipe.name, found));
        const Document doc = stand_in::MakeTestCard(recipe);
        EXPECT_EQ(doc.width, recipe.width);
        EXPECT_EQ(doc.height, recipe.height);
        EXPECT_EQ(doc.mode, recipe.mode);
        EXPECT_EQ(doc.pixelAspect, recipe.pixelAspect);
        EXPECT_EQ(doc.hasTransparency(), recipe.transparency);
        const bool deep =
            recipe.mode == host_api::kModeRGB48 || recipe.mode == host_api::kModeGray16;
        EXPECT_EQ(doc.bitsPerSample, deep ? 16 : 8);
        sawHd |= recipe.width == 1920 && recipe.height == 1080 && recipe.mode == host_api::kModeRGB;
        sawNtsc |= recipe.width == 720 && recipe.height == 480 &&
                   recipe.pixelAspect == stand_in::kNtscPixelAspect;
        sawPal |= recipe.width == 720 && recipe.height == 576 &&
                  recipe.pixelAspect == stand_in::kPalPixelAspect;
        sawDeep |= recipe.mode == host_api::kModeRGB48;
        sawAlpha |= recipe.transparency;
    }
    EXPECT_TRUE(sawHd && sawNtsc && sawPal && sawDeep && sawAlpha);
    stand_in::TestCardRecipe none;
    EXPECT_FALSE(stand_in::FindTestCard("no such card", none));
}

// The circle is round on the monitor: its width in pixels times the pixel aspect equals its
// height in rows.
TEST(TestCards, CircleIsRoundInDisplaySpace) {
    for (const stand_in::TestCardRecipe& recipe : stand_in::StandardTestCards()) {
        SCOPED_TRACE(recipe.name);
        const Document doc = stand_in::MakeTestCard(recipe);
        const int32_t cx = doc.width / 2, cy = doc.height / 2;
        // Each scan starts at a border and moves in along a centre line to the first white pixel,
        // which is taken as the circle. Stopping at the centre keeps the scans inside the picture
        // when there is no white at all.
        int32_t left = 0, right = doc.width - 1, top = 0, bottom = doc.height - 1;
        while (left < cx && !IsWhite(doc, left, cy)) ++left;
        while (right > cx && !IsWhite(doc, right, cy)) --right;
        while (top < cy && !IsWhite(doc, cx, top)) ++top;
        while (bottom > cy && !IsWhite(doc, cx, bottom)) --bottom;
        // The aspect is a fixed-point number in which 65536 stands for 1.0. With an aspect of 0.9,
        // 400 pixels across would cover 360 display units and match a height of 360 rows. Both
        // ends are counted, hence the added 1.
        const double across = (right - left + 1) * (recipe.pixelAspect / 65536.0);
        const double down = bottom - top + 1;
        EXPECT_NEAR(across / down, 1.0, 0.01) << "across " << across << " down " << down;
        // Keeps the ratio from passing by chance: scans that met no white would end at the centre
        // with a height of 1, and a small white mark would be too short.
        EXPECT_GT(down, doc.height * 0.8);
    }
}

// The frame lines lie where a 4:3, 14:9 or 16:9 screen would cut the picture. They are drawn
// in that order, so where two frames share an edge (both fill the picture's height or width)
// the later one's colour shows; each line is looked for only on the edges it has alone.
TEST(TestCards, FrameLinesMarkTheThreeAspects) {
    struct Line {
        double aspect;
        uint32_t red, green, blue;  // full-scale flags
    };
    // Listed in drawing order, as sharedLater treats a higher index as drawn on top. The colours
    // are yellow, cyan and magenta.
    const Line lines[] = {{4.0 / 3.0, 1, 1, 0}, {14.0 / 9.0, 0, 1, 1}, {16.0 / 9.0, 1, 0, 1}};
    constexpr size_t kLines = sizeof lines / sizeof lines[0];
    constexpr double kSameEdge = 2.0;  // display units: closer edges overlap
    // Counts the points tested for each frame over the whole set of cards. Edges that are hidden
    // get skipped, so without this count a frame that was never looked at would pass.
    size_t edgesSeen[kLines] = {};
    for (const stand_in::TestCardRecipe& recipe : stand_in::StandardTestCards()) {
        // The checks below need three channels with a full scale of 255, which rules out gray,
        // indexed and 16-bit cards.
        if (recipe.mode != host_api::kModeRGB) continue;
        SCOPED_TRACE(recipe.name);
        const Document doc = stand_in::MakeTestCard(recipe);
        const double aspect = recipe.pixelAspect / 65536.0;
        const double displayW = doc.width * aspect, h = doc.height;
        double left[kLines], top[kLines], frameH[kLines], frameW[kLines];
        for (size_t i = 0; i < kLines; ++i) {
            // The largest frame of this aspect that fits in the picture, in display units. For
            // 1920 x 1080 square pixels the 4:3 frame is 1440 x 1080 with its left edge at 240,
            // and the 14:9 frame is 1680 x 1080 with its left edge at 120. All three top edges are
            // then at 0, so the top is looked for on the 16:9 frame alone.
            frameW[i] = std::min(displayW, h * lines[i].aspect);
            frameH[i] = frameW[i] / lines[i].aspect;
            left[i] = (displayW - frameW[i]) / 2;
            top[i] = (h - frameH[i]) / 2;
        }
        // Tells whether a later frame has the same edge closer than two units and so may have
        // painted over this one. Earlier frames do not matter, as this one lies on top of them.
        const auto sharedLater = [&](const double* edge, size_t i) {
            for (size_t j = i + 1; j < kLines; ++j)
                if (std::abs(edge[j] - edge[i]) < kSameEdge) return true;
            return false;
        };
        for (size_t i = 0; i < kLines; ++i) {
            SCOPED_TRACE(lines[i].aspect);
            // A point on the frame's left edge, a third of the way down, and one on its top
            // edge, a third of the way across: away from labels, the circle and the centre.
            std::vector<std::pair<int32_t, int32_t>> points;
            // Horizontal positions are divided by the aspect to turn display units back into
            // pixels; rows need no such step. Half the height less a sixth of the frame's height
            // is a third of the way down the frame.
            if (!sharedLater(left, i))
                points.emplace_back(int32_t(left[i] / aspect + 0.5),
                                    int32_t(h / 2 - frameH[i] / 6));
            if (!sharedLater(top, i))
                points.emplace_back(int32_t((displayW / 2 - frameW[i] / 6) / aspect),
                                    int32_t(top[i] + 0.5));
            edgesSeen[i] += points.size();
            for (const auto& p : points) {
                EXPECT_EQ(At(doc, 0, p.first, p.second), lines[i].red * 255)
                    << p.first << ", " << p.second;
                EXPECT_EQ(At(doc, 1, p.first, p.second), lines[i].green * 255)
                    << p.first << ", " << p.second;
                EXPECT_EQ(At(doc, 2, p.first, p.second), lines[i].blue * 255)
                    << p.first << ", " << p.second;
            }
        }
    }
    for (size_t i = 0; i < kLines; ++i)
        EXPECT_GT(edgesSeen[i], 0u) << "line " << i << " never looked for";
}

TEST(TestCards, TransparencyIsOpaqueInTheMiddleAndClearAtTheCorners) {
    for (const stand_in::TestCardRecipe& recipe : stand_in::StandardTestCards()) {
        if (!recipe.transparency) continue;
        SCOPED_TRACE(recipe.name);
        const Document doc = stand_in::MakeTestCard(recipe);
        // The corner limit is worked out from this in whole numbers: 255 / 50 is 5, so an 8-bit
        // corner may be at most 4, and a 16-bit one must be below 1310.
        const uint16_t top = doc.bitsPerSample == 16 ? 65535 : 255;
        EXPECT_EQ(AlphaAt(doc, doc.width / 2, doc.height / 2), top);
        EXPECT_LT(AlphaAt(doc, 0, 0), top / 50);
        EXPECT_LT(AlphaAt(doc, doc.width - 1, doc.height - 1), top / 50);
    }
}

TEST(TestCards, IndexedCardsUseTheirColourTable) {
    // The two cards differ in mode alone, so the RGB card can serve as the reference for the
    // colours that the indexed one reaches through its table.
    const Document indexed = SmallCard(host_api::kModeIndexed, false);
    const Document rgb = SmallCard(host_api::kModeRGB, false);
    for (int32_t y = 0; y < rgb.height; ++y)
        for (int32_t x = 0; x < rgb.width; ++x) {
            const uint16_t i = At(indexed, 0, x, y);
            // Samples are 16 bits wide even for an indexed card, so the index is checked before it
            // is used on the 256-entry table.
            ASSERT_LT(i, 256);
            // Above the ramp (which has fewer steps) and the labels (which name the mode)
            // both cards show the same picture.
            if (y >= rgb.height * 0.6) continue;
            // With 48 rows the limit is 28.8, so rows 0 to 28 are compared; below them just the
            // range of the index is checked.
            for (size_t c = 0; c < 3; ++c) ASSERT_EQ(indexed.palette[c][i], At(rgb, c, x, y));
        }
}

TEST(TestCards, UnsupportedSpecsAreRefused) {
    stand_in::TestCardRecipe recipe;
    recipe.width = 640;
    recipe.height = 480;
    const struct {
        const char* name;
        std::function<void(stand_in::TestCardRecipe&)> change;
    } cases[] = {
        {"CMYK", [](stand_in::TestCardRecipe& s) { s.mode = host_api::kModeCMYK; }},
        {"tiny", [](stand_in::TestCardRecipe& s) { s.width = 8; }},
        {"zero aspect", [](stand_in::TestCardRecipe& s) { s.pixelAspect = 0; }},
        {"indexed with transparency",
         [](stand_in::TestCardRecipe& s) {
             s.mode = host_api::kModeIndexed;
             s.transparency = true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy of the 640 x 480 recipe, so changes do not pile up and a
        // refusal belongs to that case alone.
        stand_in::TestCardRecipe changed = recipe;
        c.change(changed);
        // A recipe that cannot be drawn is reported by an exception, unlike the file functions,
        // which return false and fill in an error text.
        EXPECT_THROW(stand_in::MakeTestCard(changed), std::invalid_argument);
    }
}

}  // namespace
