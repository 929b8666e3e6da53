// Picks the quantisation of one video segment: a QNO for each of its five macroblocks and a
// class for each of its thirty blocks, so that all of them fit the segment's AC space with
// the least error.
#pragma once

#include <cstdint>

#include "firewire/dv/block_transform.h"

namespace dv25 {

constexpr int kSegmentBlocks = 30;
constexpr int kLumaAreaAcBits = 100;
constexpr int kChromaAreaAcBits = 68;
constexpr int kSegmentAcBits = 5 * (4 * kLumaAreaAcBits + 2 * kChromaAreaAcBits);  // 2680

struct SegmentQuantisation {
    uint8_t qno[5];
    uint8_t blockClass[kSegmentBlocks];
    uint8_t scanLimit[kSegmentBlocks];  // from this scan position on nothing is coded (64)
    int bits;                           // AC bits of all thirty blocks, end-of-block codes included
};

// Blocks in segment order: macroblock 0's Y0, Y1, Y2, Y3, Cr, Cb, then macroblock 1's, ...

// The finest steps: QNO 15, every block in the default class (the coarsest where an
// amplitude would pass 255 there). Most segments fit there, and need no search; `bits` is
// left for the coding to tell.
SegmentQuantisation FinestQuantisation(const CoefficientBlock (&blocks)[kSegmentBlocks]);

// How a segment stands at its FinestQuantisation, as told from which of its amplitudes are
// not zero there (QuantiseBlock's masks at those steps), without coding it.
enum class FinestFit {
    kCannot,    // more bits than the space, whatever the codes
    kUnlikely,  // almost never fits on the pictures measured
    kLikely,
};
FinestFit ExpectedFitAtFinest(const uint64_t (&nonZero)[kSegmentBlocks]);

// The step tables at which Codable holds for a block (after MeasureAreas), bit t for table
// t: what the search asks of each block many times over, told once.
uint32_t CodableTables(const CoefficientBlock& block);

// The quantisation of a segment that does not fit at `finest`, its FinestQuantisation, or
// that `mayFitAtFinest`: then `finest` itself, with its bits, when it fits after all.
// Otherwise the search. Fills the blocks' area statistics.
SegmentQuantisation ChooseSegmentQuantisation(CoefficientBlock (&blocks)[kSegmentBlocks],
                                              const SegmentQuantisation& finest,
                                              bool mayFitAtFinest);

}  // namespace dv25
