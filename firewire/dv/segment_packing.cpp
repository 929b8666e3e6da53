#include "firewire/dv/segment_packing.h"

#include "firewire/dv/bit_io.h"

namespace dv25 {
namespace {

constexpr int kMacroblocks = 5;
constexpr int kBlocksPerMb = kSegmentBlocks / kMacroblocks;
static_assert((AreaStartBit(kBlocksPerMb - 1) + kBlockHeaderBits) / 8 + 8 <=
                  kCompressedMacroblockBytes,
              "the word copied into the last area stays inside the macroblock");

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
    SegmentPlacer(const BlockBits (&blocks)[kSegmentBlocks], uint8_t* const (&macroblocks)[5])
        : blocks_(blocks), macroblocks_(macroblocks) {}

    size_t Place() {
        size_t left = 0;
        for (int m = 0; m < kMacroblocks; ++m) {
            for (int i = 0; i < kBlocksPerMb; ++i) left += PlaceInOwnArea(m, i);
        }
        // Most segments of easy pictures end here: every block fits its own area.
        if (left == 0) return 0;
        for (int m = 0; m < kMacroblocks; ++m) {
            int space = m * kBlocksPerMb;
            for (int i = 0; i < kBlocksPerMb; ++i) {
                left -= FillFrom(m * kBlocksPerMb + i, space, (m + 1) * kBlocksPerMb);
            }
        }
        int space = 0;
        for (int b = 0; b < kSegmentBlocks && left > 0; ++b) {
            left -= FillFrom(b, space, kSegmentBlocks);
        }
        return left;
    }

private:
    // Returns the bits that did not fit.
    size_t PlaceInOwnArea(int m, int index) {
        const int b = m * kBlocksPerMb + index;
        const size_t capacity = size_t(AreaAcBits(index));
        const size_t length = blocks_[b].length;
        const size_t placed = length < capacity ? length : capacity;
        const size_t at = size_t(AreaStartBit(index) + kBlockHeaderBits);
        // Most blocks' bits are short, and their area lies whole within the macroblock's
        // 77 bytes, the eight bytes from its first AC bit included.
        if (placed <= size_t(kWordCopyBits)) {
            ShortCopyBits(blocks_[b].data, blocks_[b].start, macroblocks_[m], at, int(placed));
        } else {
            CopyBits(blocks_[b].data, blocks_[b].start, macroblocks_[m], at, placed);
        }
        unplaced_[b] = {blocks_[b].start + placed, length - placed};
        free_[b] = {at + placed, capacity - placed};
        return length - placed;
    }

    // Writes what is left of block b, in one piece as far as it goes, into the free space
    // of blocks space..last-1 in order, and returns how many bits it wrote. Spaces fill in
    // order, so `space` moves past the full ones: the next block starts from there.
    size_t FillFrom(int b, int& space, int last) {
        Unplaced& source = unplaced_[b];
        const size_t before = source.left;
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
        return before - source.left;
    }

    const BlockBits (&blocks_)[kSegmentBlocks];
    uint8_t* const (&macroblocks_)[5];
    Unplaced unplaced_[kSegmentBlocks];
    FreeSpace free_[kSegmentBlocks];
};

}  // namespace

size_t DistributeSegment(const BlockBits (&blocks)[kSegmentBlocks],
                         uint8_t* const (&macroblocks)[5]) {
    SegmentPlacer placer(blocks, macroblocks);
    return placer.Place();
}

}  // namespace dv25
