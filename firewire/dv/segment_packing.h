// Places the headers and bit strings of a segment's thirty blocks into its five compressed
// macroblocks: first each block's own area, then the free space of its macroblock, then the
// free space of the whole segment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "firewire/dv/segment_rate_control.h"

namespace dv25 {

constexpr int kCompressedMacroblockBytes = 77;

// Bit offset of block `index` (0..5) inside a compressed macroblock: byte 0 holds the status
// and QNO, then four luma areas of 14 bytes and two chroma areas of 10 bytes. Each area
// starts with the 12-bit block header.
constexpr int kBlockHeaderBits = 12;
constexpr int AreaStartBit(int index) {
    return 8 + (index < 4 ? index * 112 : 448 + (index - 4) * 80);
}
constexpr int AreaAcBits(int index) { return index < 4 ? kLumaAreaAcBits : kChromaAreaAcBits; }

// One block's AC bits (its codes and the end-of-block code) in a scratch buffer, which has
// eight readable bytes from each byte that holds them.
struct BlockBits {
    const uint8_t* data;
    size_t start;
    size_t length;
};

// Writes the five macroblocks but their first byte (status and QNO): each area its block's
// 12-bit header (DC, mode and class) from `headers`, as many of the block's AC bits as fit
// and zeros after them; then the bits left over go into the free space. Returns the number
// of bits that found no room: zero whenever the blocks' total fits the segment.
size_t DistributeSegment(const BlockBits (&blocks)[kSegmentBlocks],
                         const uint16_t (&headers)[kSegmentBlocks],
                         uint8_t* const (&macroblocks)[5]);

}  // namespace dv25
