// Quantisation of a block's weighted AC coefficients: the step of each area follows from the
// macroblock's quantisation number (QNO) and the block's class.
#pragma once

#include <cstdint>

#include "common/processor_variants.h"
#include "firewire/dv/block_transform.h"
#include "firewire/dv/vlc.h"

namespace dv25 {

constexpr int kFinestQno = 15;
constexpr int kClasses = 4;
constexpr int kCoarsestClass = kClasses - 1;

// Steps are powers of two: the shift of each area.
struct AreaShifts {
    uint8_t shift[kAreas];
};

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

// Step shifts of class 2 by index, areas 0..3: the rows of StepTable.
constexpr uint8_t kShiftByIndex[kFinestQno + 1][kAreas] = {
    {3, 3, 4, 4}, {3, 3, 4, 4}, {2, 3, 3, 4}, {2, 3, 3, 4}, {2, 2, 3, 3}, {2, 2, 3, 3},
    {1, 2, 2, 3}, {1, 2, 2, 3}, {1, 1, 2, 2}, {1, 1, 2, 2}, {0, 1, 1, 2}, {0, 1, 1, 2},
    {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 0},
};

// The steps of each step table: rows of class 2's table, the second half doubled.
struct ShiftsByTable {
    AreaShifts steps[kStepTables];
};

constexpr ShiftsByTable MakeShiftsByTable() {
    ShiftsByTable all{};
    for (int table = 0; table < kStepTables; ++table) {
        const int row = table % (kFinestQno + 1);
        const int extra = table > kFinestQno ? 1 : 0;
        for (int area = 0; area < kAreas; ++area) {
            all.steps[table].shift[area] = uint8_t(kShiftByIndex[row][area] + extra);
        }
    }
    return all;
}

constexpr ShiftsByTable kShiftsOfTable = MakeShiftsByTable();

// Kept here, with Codable, so that the search's many calls need no call.
constexpr AreaShifts StepShifts(int qno, int blockClass) {
    return kShiftsOfTable.steps[StepTable(qno, blockClass)];
}

constexpr float kInverseStep[kStepShifts] = {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};

// Cost of coding a block's AC coefficients at the steps of a step table: bits including the
// end-of-block code, and the squared error it leaves in the pixel domain. `codable` is false
// when an amplitude would exceed 255.
struct BlockCost {
    int bits;
    float error;
    bool codable;
};
BlockCost EvaluateBlock(const CoefficientBlock& block, int stepTable);

// |coefficient| / step is rounded to the nearest amplitude; the rate control, not the
// rounding, trades error against bits.
constexpr float kRounding = 0.5f;

// Whether every amplitude stays within 255 at these steps, told without coding the block
// (after MeasureAreas).
inline bool Codable(const CoefficientBlock& block, const AreaShifts& steps) {
    for (int area = 0; area < kAreas; ++area) {
        const float inverse = kInverseStep[steps.shift[area]];
        if (int(block.areaPeak[area] * inverse + kRounding) > kMaxAmplitude) return false;
    }
    return true;
}

// The quantised amplitudes by scan position (0 where dropped or rounded to zero), and the
// positions whose amplitude is not zero, bit s for position s.
uint64_t QuantiseBlock(const CoefficientBlock& block, int stepTable, int scanLimit,
                       int32_t amplitude[kBlockSamples]);

// A way of doing the work of EvaluateBlock and of QuantiseBlock before its scan limit; every
// one gives the same costs, amplitudes and positions, bit for bit.
struct BlockQuantiser {
    processor::InstructionSet needs;
    const char* name() const { return processor::NameOf(needs); }
    BlockCost (*evaluate)(const CoefficientBlock& block, int stepTable);
    uint64_t (*quantise)(const CoefficientBlock& block, int stepTable,
                         int32_t amplitude[kBlockSamples]);
};

// The quantisers this processor runs: the portable one first, the one EvaluateBlock and
// QuantiseBlock use last.
using BlockQuantisers = processor::Variants<BlockQuantiser>;
BlockQuantisers RunnableBlockQuantisers();

}  // namespace dv25
