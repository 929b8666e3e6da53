#include "firewire/dv/video_layout.h"

namespace dv25 {
namespace {

constexpr int kSuperblockColumns = 5;
constexpr int kSuperblockLines = 48;

// 625/50: nine macroblock columns of three rows each, run down and up alternately.
constexpr MacroblockPlace SquareSuperblockMacroblock(int row, int column, int number) {
    constexpr int kRows = 3;
    constexpr int kSize = 16;
    const int c = number / kRows;
    const int r = c % 2 == 0 ? number % kRows : kRows - 1 - number % kRows;
    return {(9 * column + c) * kSize, row * kSuperblockLines + r * kSize, MacroblockShape::kSquare};
}

// 525/60: columns of six 32 x 8 macroblocks. Superblock columns 1 and 3 start half-way down
// the column they share with their left neighbour; column 4 ends with three 16 x 16
// macroblocks at the right edge.
constexpr MacroblockPlace StripSuperblockMacroblock(int row, int column, int number) {
    constexpr int kRows = 6;
    constexpr int kFirstColumn[kSuperblockColumns] = {0, 4, 9, 13, 18};
    constexpr int kEdgeColumn = 22;
    constexpr int kStripWidth = 32;
    constexpr int kStripLines = 8;
    const int shifted = column % 2 == 1 ? number + kRows / 2 : number;
    const int c = shifted / kRows;
    const int r = c % 2 == 0 ? shifted % kRows : kRows - 1 - shifted % kRows;
    const int mbColumn = kFirstColumn[column] + c;
    if (mbColumn == kEdgeColumn) {
        return {mbColumn * kStripWidth, row * kSuperblockLines + r * 2 * kStripLines,
                MacroblockShape::kRightEdge};
    }
    return {mbColumn * kStripWidth, row * kSuperblockLines + r * kStripLines,
            MacroblockShape::kStrip};
}

constexpr MacroblockPlace PlaceInSuperblock(System system, int row, int column, int number) {
    if (system == System::k625_50) return SquareSuperblockMacroblock(row, column, number);
    return StripSuperblockMacroblock(row, column, number);
}

// The five macroblocks of a segment come from five superblock rows and all five superblock
// columns, so that damage to one segment is spread thinly over the picture.
constexpr MacroblockPlace PlaceInSegment(System system, int sequence, int segment, int index) {
    constexpr int kRowOffset[kMacroblocksPerSegment] = {2, 6, 8, 0, 4};
    constexpr int kColumn[kMacroblocksPerSegment] = {2, 1, 3, 0, 4};
    const int rows = DifSequences(system);
    const int row = (sequence + kRowOffset[index]) % rows;
    return PlaceInSuperblock(system, row, kColumn[index], segment);
}

// Every segment's macroblocks, worked out once when the program is built: the encoder asks
// for each segment's, and for the next one's to prefetch.
constexpr int kMostSequences = 12;
struct SegmentPlaces {
    MacroblockPlace place[kMostSequences][kSegmentsPerSequence][kMacroblocksPerSegment];
};

constexpr SegmentPlaces PlacesOf(System system) {
    SegmentPlaces places{};
    for (int sequence = 0; sequence < DifSequences(system); ++sequence) {
        for (int segment = 0; segment < kSegmentsPerSequence; ++segment) {
            for (int m = 0; m < kMacroblocksPerSegment; ++m) {
                places.place[sequence][segment][m] = PlaceInSegment(system, sequence, segment, m);
            }
        }
    }
    return places;
}

constexpr SegmentPlaces kPlaces525 = PlacesOf(System::k525_60);
constexpr SegmentPlaces kPlaces625 = PlacesOf(System::k625_50);
static_assert(DifSequences(System::k625_50) == kMostSequences, "PAL has the most sequences");

}  // namespace

MacroblockPlace SuperblockMacroblock(System system, int row, int column, int number) {
    return PlaceInSuperblock(system, row, column, number);
}

const MacroblockPlace* SegmentMacroblocks(System system, int sequence, int segment) {
    const SegmentPlaces& places = system == System::k525_60 ? kPlaces525 : kPlaces625;
    return places.place[sequence][segment];
}

}  // namespace dv25
