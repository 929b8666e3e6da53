#include "host/document/declared_size.h"

namespace stand_in {

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8, kStartOfScan = 0xDA, kEndOfImage = 0xD9;
constexpr uint8_t kTemporary = 0x01, kFirstRestart = 0xD0, kLastRestart = 0xD7;
constexpr uint8_t kFirstFrame = 0xC0, kLastFrame = 0xCF;
// In the SOFn range but no frame header: Huffman tables, the reserved JPG, arithmetic coding.
constexpr uint8_t kHuffmanTables = 0xC4, kReservedJpg = 0xC8, kArithmeticCoding = 0xCC;

constexpr uint16_t kTiffImageWidth = 256, kTiffImageLength = 257;
constexpr uint16_t kTiffShort = 3, kTiffLong = 4;
constexpr size_t kTiffEntryBytes = 12;

uint32_t Big16(const uint8_t* at) { return uint32_t(at[0]) << 8 | at[1]; }

bool IsFrameHeader(uint8_t marker) {
    return marker >= kFirstFrame && marker <= kLastFrame && marker != kHuffmanTables &&
           marker != kReservedJpg && marker != kArithmeticCoding;
}

bool StandsAlone(uint8_t marker) {
    return marker == kStartOfImage || marker == kTemporary ||
           (marker >= kFirstRestart && marker <= kLastRestart);
}

// A TIFF's numbers in the byte order its header names.
struct TiffOrder {
    bool little;
    uint32_t Read(const uint8_t* at, size_t bytes) const {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value |= uint32_t(at[little ? i : bytes - 1 - i]) << (8 * i);
        return value;
    }
};

}  // namespace

bool JpegDeclaredSize(const uint8_t* bytes, size_t length, int64_t& width, int64_t& height) {
    if (length < 2 || bytes[0] != kMarker || bytes[1] != kStartOfImage) return false;
    size_t at = 2;
    for (;;) {
        while (at < length && bytes[at] != kMarker) ++at;  // bytes between segments
        while (at < length && bytes[at] == kMarker) ++at;  // fill bytes before a marker
        if (at >= length) return false;
        const uint8_t marker = bytes[at++];
        if (StandsAlone(marker)) continue;
        if (marker == kStartOfScan || marker == kEndOfImage || at + 2 > length) return false;
        const size_t segment = Big16(bytes + at);
        if (IsFrameHeader(marker)) {
            // length, precision, then the number of lines and of samples a line
            if (segment < 7 || at + 7 > length) return false;
            height = Big16(bytes + at + 3);
            width = Big16(bytes + at + 5);
            return height != 0;  // 0: the lines are given after the first scan
        }
        if (segment < 2) return false;
        at += segment;
    }
}

bool TiffDeclaredSize(const uint8_t* bytes, size_t length, int64_t& width, int64_t& height) {
    constexpr size_t kHeaderBytes = 8;
    if (length < kHeaderBytes) return false;
    TiffOrder order{bytes[0] == 'I'};
    if (!((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M')) ||
        order.Read(bytes + 2, 2) != 42)
        return false;
    const size_t directory = order.Read(bytes + 4, 4);
    if (directory < kHeaderBytes || directory > length - 2) return false;
    const size_t entries = order.Read(bytes + directory, 2);
    bool haveWidth = false, haveHeight = false;
    for (size_t i = 0; i < entries; ++i) {
        const size_t entry = directory + 2 + i * kTiffEntryBytes;
        if (entry + kTiffEntryBytes > length) break;
        const uint32_t tag = order.Read(bytes + entry, 2);
        const uint32_t type = order.Read(bytes + entry + 2, 2);
        if ((tag != kTiffImageWidth && tag != kTiffImageLength) ||
            (type != kTiffShort && type != kTiffLong) || order.Read(bytes + entry + 4, 4) != 1)
            continue;
        const int64_t value = order.Read(bytes + entry + 8, type == kTiffShort ? 2 : 4);
        if (tag == kTiffImageWidth) {
            width = value;
            haveWidth = true;
        } else {
            height = value;
            haveHeight = true;
        }
    }
    return haveWidth && haveHeight;
}

}  // namespace stand_in
