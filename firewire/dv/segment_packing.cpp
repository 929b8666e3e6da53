#include "firewire/dv/segment_packing.h"

#include "firewire/dv/bit_io.h"

namespace dv25 {
namespace {

constexpr int kMacroblocks = 5;
constexpr int kBlocksPerMb = kSegmentBlocks / kMacroblocks;

// Bytes of block `index`'s area, its header included: 14 for luma, 10 for chroma.
constexpr int AreaBytes(int index) { return (kBlockHeaderBits + AreaAcBits(index)) / 8; }

// The AC bits an area's first eight bytes hold after the header.
constexpr int kFirstWordAcBits = 64 - kBlockHeaderBits;
static_assert(AreaAcBits(0) - kFirstWordAcBits <= kWordReadBits &&
                  kFirstWordAcBits <= kWordReadBits,
              "an area's bits come in two word reads");

// Writes a block's area whole, in two word stores that overlap: its header, the first of its
// bits as far as they fit, zeros after them. Storing every byte, without reading any of the
// area first, leaves nothing for the caller to clear. Returns how many bits it placed.
size_t WriteOwnArea(uint8_t* area, int areaBytes, uint16_t header, const BlockBits& bits) {
    const size_t capacity = size_t(areaBytes * 8 - kBlockHeaderBits);
    const size_t placed = bits.length < capacity ? bits.length : capacity;
    uint64_t first = uint64_t(header) << kFirstWordAcBits;
    uint64_t second = 0;  // the bits after the first word's, at its top
    if (placed > 0) {
        const size_t count = placed < size_t(kFirstWordAcBits) ? placed : kFirstWordAcBits;
        first |= ReadWordBits(bits.data, bits.start, int(count)) >> kBlockHeaderBits;
    }
    if (placed > size_t(kFirstWordAcBits)) {
        second =
            ReadWordBits(bits.data, bits.start + kFirstWordAcBits, int(placed - kFirstWordAcBits));
    }
    // The last eight bytes: the first word's bytes from there on, then the second's.
    const int tailBits = 8 * (areaBytes - 8);
    StoreBigEndian64(area, first);
    StoreBigEndian64(area + areaBytes - 8, first << tailBits | second >> (64 - tailBits));
    return placed;
}

// The rest of a block longer than its own area.
struct Unplaced {
    size_t from;  // next bit of the block's string still to place
    size_t left;
};

struct FreeSpace {
    size_t at;  // next free bit inside the macroblock
    size_t left;
};

class SegmentPlacer {
public:
    SegmentPlacer(const BlockBits (&blocks)[kSegmentBlocks],
                  const uint16_t (&headers)[kSegmentBlocks], uint8_t* const (&macroblocks)[5])
        : blocks_(blocks), headers_(headers), macroblocks_(macroblocks) {}

    size_t Place() {
        uint32_t spilling = 0;  // a bit for each block longer than its own area
        for (int m = 0; m < kMacroblocks; ++m) {
#pragma GCC unroll 6
            for (int i = 0; i < kBlocksPerMb; ++i) {
                const int b = m * kBlocksPerMb + i;
                const BlockBits& bits = blocks_[b];
                const int start = AreaStartBit(i);
                const size_t placed =
                    WriteOwnArea(macroblocks_[m] + start / 8, AreaBytes(i), headers_[b], bits);
                free_[b] = {size_t(start + kBlockHeaderBits) + placed,
                            size_t(AreaAcBits(i)) - placed};
                if (bits.length > placed) {
                    spilling |= uint32_t(1) << b;
                    unplaced_[b] = {bits.start + placed, bits.length - placed};
                }
            }
        }
        // The blocks that spill, in order, first into their macroblock, then anywhere.
        int space[kMacroblocks];
        for (int m = 0; m < kMacroblocks; ++m) space[m] = m * kBlocksPerMb;
        for (uint32_t rest = spilling; rest != 0; rest &= rest - 1) {
            const int b = __builtin_ctz(rest);
            const int m = b / kBlocksPerMb;
            FillFrom(b, space[m], (m + 1) * kBlocksPerMb);
        }
        int anySpace = 0;
        size_t lost = 0;
        for (uint32_t rest = spilling; rest != 0; rest &= rest - 1) {
            const int b = __builtin_ctz(rest);
            FillFrom(b, anySpace, kSegmentBlocks);
            lost += unplaced_[b].left;
        }
        return lost;
    }

private:
    // Writes what is left of block b, in one piece as far as it goes, into the free space
    // of blocks space..last-1 in order. Spaces fill in order, so `space` moves past the full
    // ones: the next block starts from there.
    void FillFrom(int b, int& space, int last) {
        Unplaced& source = unplaced_[b];
        for (; space < last && source.left > 0; ++space) {
            FreeSpace& room = free_[space];
            const size_t count = source.left < room.left ? source.left : room.left;
            CopyBits(blocks_[b].data, source.from, macroblocks_[space / kBlocksPerMb], room.at,
                     count);
            source.from += count;
            source.left -= count;
            room.at += count;
            room.left -= count;
            if (room.left > 0) break;  // the block is all placed; this space has room still
        }
    }

    const BlockBits (&blocks_)[kSegmentBlocks];
    const uint16_t (&headers_)[kSegmentBlocks];
    uint8_t* const (&macroblocks_)[5];
    Unplaced unplaced_[kSegmentBlocks];
    FreeSpace free_[kSegmentBlocks];
};

}  // namespace

size_t DistributeSegment(const BlockBits (&blocks)[kSegmentBlocks],
                         const uint16_t (&headers)[kSegmentBlocks],
                         uint8_t* const (&macroblocks)[5]) {
    SegmentPlacer placer(blocks, headers, macroblocks);
    return placer.Place();
}

}  // namespace dv25
