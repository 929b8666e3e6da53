// Quantisation of a block's weighted AC coefficients: the step of each area follows from the
// macroblock's quantisation number (QNO) and the block's class.
#pragma once

#include <cstdint>

#include "firewire/dv/block_transform.h"

namespace dv25 {

constexpr int kFinestQno = 15;
constexpr int kClasses = 4;
constexpr int kCoarsestClass = kClasses - 1;

// Steps are powers of two: the shift of each area.
struct AreaShifts {
    uint8_t shift[kAreas];
};
AreaShifts StepShifts(int qno, int blockClass);

// A number for the steps a QNO and class give, 0..kStepTables-1: many pairs share their
// steps, and equal numbers mean equal steps, so costs can be kept by this number.
// Class c at QNO q uses class 2's steps at index q + offset(c), capped at the finest;
// class 3 also doubles every step.
constexpr int kStepTables = 2 * (kFinestQno + 1);
constexpr int kClassOffset[kClasses] = {6, 3, 0, 1};

constexpr int StepTable(int qno, int blockClass) {
    const int index = qno + kClassOffset[blockClass];
    const int row = index > kFinestQno ? kFinestQno : index;
    return blockClass == kCoarsestClass ? kFinestQno + 1 + row : row;
}

// Cost of coding a block's AC coefficients at the steps of a step table: bits including the
// end-of-block code, and the squared error it leaves in the pixel domain. `codable` is false
// when an amplitude would exceed 255.
struct BlockCost {
    int bits;
    float error;
    bool codable;
};
BlockCost EvaluateBlock(const CoefficientBlock& block, int stepTable);

// Whether every amplitude stays within 255 at these steps, told without coding the block
// (after MeasureAreas).
bool Codable(const CoefficientBlock& block, const AreaShifts& steps);

// The quantised amplitudes by scan position (0 where dropped or rounded to zero), and the
// positions whose amplitude is not zero, bit s for position s.
uint64_t QuantiseBlock(const CoefficientBlock& block, int stepTable, int scanLimit,
                       int32_t amplitude[kBlockSamples]);

}  // namespace dv25
