#include "firewire/dv/segment_packing.h"

#include "firewire/dv/bit_io.h"

namespace dv25 {
namespace {

constexpr int kMacroblocks = 5;
constexpr int kBlocksPerMb = kSegmentBlocks / kMacroblocks;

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
        for (int m = 0; m < kMacroblocks; ++m) {
            for (int i = 0; i < kBlocksPerMb; ++i) PlaceInOwnArea(m, i);
        }
        for (int m = 0; m < kMacroblocks; ++m) {
            for (int i = 0; i < kBlocksPerMb; ++i) {
                FillFrom(m * kBlocksPerMb + i, m * kBlocksPerMb, (m + 1) * kBlocksPerMb);
            }
        }
        for (int b = 0; b < kSegmentBlocks; ++b) FillFrom(b, 0, kSegmentBlocks);
        size_t lost = 0;
        for (const Unplaced& u : unplaced_) lost += u.left;
        return lost;
    }

private:
    void PlaceInOwnArea(int m, int index) {
        const int b = m * kBlocksPerMb + index;
        const size_t capacity = size_t(AreaAcBits(index));
        const size_t length = blocks_[b].length;
        const size_t placed = length < capacity ? length : capacity;
        const size_t at = size_t(AreaStartBit(index) + kBlockHeaderBits);
        CopyBits(blocks_[b].data, blocks_[b].start, macroblocks_[m], at, placed);
        unplaced_[b] = {blocks_[b].start + placed, length - placed};
        free_[b] = {at + placed, capacity - placed};
    }

    // Writes what is left of block b, in one piece as far as it goes, into the free space
    // of blocks first..last-1 in order.
    void FillFrom(int b, int first, int last) {
        Unplaced& source = unplaced_[b];
        for (int f = first; f < last && source.left > 0; ++f) {
            FreeSpace& space = free_[f];
            if (space.left == 0) continue;
            const size_t count = source.left < space.left ? source.left : space.left;
            CopyBits(blocks_[b].data, source.from, macroblocks_[f / kBlocksPerMb], space.at,
                     count);
            source.from += count;
            source.left -= count;
            space.at += count;
            space.left -= count;
        }
    }

    const BlockBits (&blocks_)[kSegmentBlocks];
    uint8_t* const (&macroblocks_)[5];
    Unplaced unplaced_[kSegmentBlocks];
    FreeSpace free_[kSegmentBlocks];
};

}  // namespace

size_t DistributeSegment(const BlockBits (&blocks)[kSegmentBlocks], uint8_t* const (&macroblocks)[5]) {
    SegmentPlacer placer(blocks, macroblocks);
    return placer.Place();
}

}  // namespace dv25
