// Where the picture's macroblocks go: superblocks, the shuffling of five macroblocks from
// distant parts of the picture into one video segment, and the segment's DIF blocks.
#pragma once

#include "firewire/dv/dv25.h"

namespace dv25 {

constexpr int kSegmentsPerSequence = 27;
constexpr int kMacroblocksPerSegment = 5;
constexpr int kMacroblocksPerSuperblock = 27;

enum class MacroblockShape {
    kStrip,      // 525/60: 32 x 8 luma, four luma blocks side by side, 4:1:1 chroma
    kRightEdge,  // 525/60 at x = 704: 16 x 16 luma, chroma 4 samples x 16 lines
    kSquare,     // 625/50: 16 x 16 luma, 4:2:0 chroma
};

struct MacroblockPlace {
    int x;  // luma column of the top-left sample
    int y;  // picture line (0 = top) of the top-left sample
    MacroblockShape shape;
};

// Macroblock `number` (0..26) of the superblock in row `row` and column `column` (0..4).
MacroblockPlace SuperblockMacroblock(System system, int row, int column, int number);

// The five macroblocks of video segment `segment` (0..26) of DIF sequence `sequence`, in
// their order in the segment.
const MacroblockPlace* SegmentMacroblocks(System system, int sequence, int segment);

// Video DIF block number of that macroblock's compressed data.
constexpr int SegmentVideoBlock(int segment, int index) {
    return segment * kMacroblocksPerSegment + index;
}

}  // namespace dv25
