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
constexpr int kStepTables = 2 * (kFinestQno + 1);
int StepTable(int qno, int blockClass);

// Cost of coding a block's AC coefficients at the given steps: bits including the
// end-of-block code, and the squared error it leaves in the pixel domain. `codable` is false
// when an amplitude would exceed 255.
struct BlockCost {
    int bits;
    float error;
    bool codable;
};
BlockCost EvaluateBlock(const CoefficientBlock& block, const AreaShifts& steps);

// What can be told without coding the block: whether every amplitude stays within 255, and
// a number of bits the coded block never goes below (three for each non-zero amplitude, the
// shortest code, and the end-of-block code).
bool Codable(const CoefficientBlock& block, const AreaShifts& steps);
int FewestBits(const CoefficientBlock& block, const AreaShifts& steps);

// The quantised amplitudes by scan position (0 where dropped or rounded to zero).
void QuantiseBlock(const CoefficientBlock& block, const AreaShifts& steps, int scanLimit,
                   uint8_t amplitude[kBlockSamples]);

}  // namespace dv25
