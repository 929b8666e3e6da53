#include "firewire/dv/quantisation.h"

#include "firewire/dv/vlc.h"

namespace dv25 {
namespace {

// Step shifts of class 2 by index, areas 0..3. Class c at QNO q uses index q + offset(c),
// capped at the finest row; class 3 also doubles every step.
constexpr uint8_t kShiftByIndex[kFinestQno + 1][kAreas] = {
    {3, 3, 4, 4}, {3, 3, 4, 4}, {2, 3, 3, 4}, {2, 3, 3, 4}, {2, 2, 3, 3}, {2, 2, 3, 3},
    {1, 2, 2, 3}, {1, 2, 2, 3}, {1, 1, 2, 2}, {1, 1, 2, 2}, {0, 1, 1, 2}, {0, 1, 1, 2},
    {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 0},
};
constexpr int kClassOffset[kClasses] = {6, 3, 0, 1};

// |coefficient| / step is rounded to the nearest amplitude; the rate control, not the
// rounding, trades error against bits.
constexpr float kRounding = 0.5f;

constexpr float kInverseStep[kStepShifts] = {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
constexpr float kStep[kStepShifts] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f};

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

}  // namespace

int StepTable(int qno, int blockClass) {
    const int index = qno + kClassOffset[blockClass];
    const int row = index > kFinestQno ? kFinestQno : index;
    return blockClass == kCoarsestClass ? kFinestQno + 1 + row : row;
}

AreaShifts StepShifts(int qno, int blockClass) {
    return kShiftsOfTable.steps[StepTable(qno, blockClass)];
}

BlockCost EvaluateBlock(const CoefficientBlock& block, const AreaShifts& steps) {
    const uint8_t* lengths = CodeLengthTable();
    const float* errorScale = ErrorScale();
    BlockCost cost{kEndOfBlockBits, 0.0f, true};
    int run = 0;
    int pendingBits = 0;  // the codes up to the last non-zero amplitude
    int amplitude[kBlockSamples];
    for (int area = 0; area < kAreas; ++area) {
        const int shift = steps.shift[area];
        const float inverse = kInverseStep[shift];
        const float step = kStep[shift];
        const int peak = int(block.areaPeak[area] * inverse + kRounding);
        if (peak > kMaxAmplitude) {
            cost.codable = false;
            return cost;
        }
        const int first = kAreaStart[area], end = kAreaStart[area + 1];
        if (peak == 0) {
            // Every coefficient of the area rounds to zero.
            cost.error += block.areaError[area];
            run += end - first;
            continue;
        }
        // Amplitudes and error first, in a loop without branches the compiler can vectorise;
        // then the codes, which depend on each other through the runs.
        float error = 0.0f;
        for (int s = first; s < end; ++s) {
            const float magnitude = block.magnitude[s];
            amplitude[s] = int(magnitude * inverse + kRounding);
            const float left = magnitude - float(amplitude[s]) * step;
            error += left * left * errorScale[s];
        }
        cost.error += error;
        for (int s = first; s < end; ++s) {
            if (amplitude[s] == 0) {
                ++run;
            } else {
                pendingBits += lengths[run * 256 + amplitude[s]];
                run = 0;
            }
        }
    }
    cost.bits += pendingBits;
    return cost;
}

bool Codable(const CoefficientBlock& block, const AreaShifts& steps) {
    for (int area = 0; area < kAreas; ++area) {
        const float inverse = kInverseStep[steps.shift[area]];
        if (int(block.areaPeak[area] * inverse + kRounding) > kMaxAmplitude) return false;
    }
    return true;
}

int FewestBits(const CoefficientBlock& block, const AreaShifts& steps) {
    constexpr int kShortestCodeBits = 3;
    int nonZero = 0;
    for (int area = 0; area < kAreas; ++area) nonZero += block.nonZeroAt[area][steps.shift[area]];
    return kEndOfBlockBits + kShortestCodeBits * nonZero;
}

void QuantiseBlock(const CoefficientBlock& block, const AreaShifts& steps, int scanLimit,
                   uint8_t amplitude[kBlockSamples]) {
    amplitude[0] = 0;
    for (int area = 0; area < kAreas; ++area) {
        const float inverse = kInverseStep[steps.shift[area]];
        const int first = kAreaStart[area], end = kAreaStart[area + 1];
        const int coded = scanLimit < first ? first : (scanLimit < end ? scanLimit : end);
        for (int s = first; s < coded; ++s) {
            amplitude[s] = uint8_t(int(block.magnitude[s] * inverse + kRounding));
        }
        for (int s = coded; s < end; ++s) amplitude[s] = 0;
    }
}

}  // namespace dv25
