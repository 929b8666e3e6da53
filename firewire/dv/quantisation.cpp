#include "firewire/dv/quantisation.h"

#include "firewire/dv/float4.h"
#include "firewire/dv/vlc.h"

namespace dv25 {
namespace {

constexpr float kStep[kStepShifts] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f};

// The steps of each step table by scan position, four positions at a time.
constexpr int kScanChunks = kBlockSamples / 4;

struct StepsByScan {
    Float4 inverse[kScanChunks];
    Float4 step[kScanChunks];
};

struct AllStepsByScan {
    StepsByScan table[kStepTables];

    const StepsByScan& operator[](int stepTable) const { return table[stepTable]; }
};

AllStepsByScan MakeStepsByScan() {
    AllStepsByScan all{};
    for (int t = 0; t < kStepTables; ++t) {
        for (int area = 0; area < kAreas; ++area) {
            const int shift = kShiftsOfTable.steps[t].shift[area];
            const int first = area == 0 ? 0 : kAreaStart[area];
            for (int s = first; s < kAreaStart[area + 1]; ++s) {
                all.table[t].inverse[s / 4][s % 4] = kInverseStep[shift];
                all.table[t].step[s / 4][s % 4] = kStep[shift];
            }
        }
    }
    return all;
}

const AllStepsByScan kStepsByScan = MakeStepsByScan();

// Bits of the codes of the non-zero amplitudes and the end-of-block code. Scan position 0
// (the DC) is never among the non-zero ones.
int CodedBits(const int32_t (&amplitude)[kBlockSamples], uint64_t nonZero) {
    const uint8_t* lengths = CodeLengthTable();
    int bits = kEndOfBlockBits;
    int last = 0;
    while (nonZero != 0) {
        const int s = __builtin_ctzll(nonZero);
        nonZero &= nonZero - 1;
        bits += lengths[(s - last - 1) * 256 + amplitude[s]];
        last = s;
    }
    return bits;
}

}  // namespace

BlockCost EvaluateBlock(const CoefficientBlock& block, int stepTable) {
    if (!Codable(block, kShiftsOfTable.steps[stepTable])) return {kEndOfBlockBits, 0.0f, false};
    const StepsByScan& steps = kStepsByScan[stepTable];
    const float* errorScale = ErrorScale();
    // Amplitudes, their error and which are non-zero, four scan positions at a time; then
    // the codes, which depend on each other through the runs.
    int32_t amplitude[kBlockSamples];
    uint64_t nonZero = 0;
    Float4 error = Splat4(0.0f);
    for (int c = 0; c < kScanChunks; ++c) {
        const Float4 magnitude = Load4(block.magnitude + 4 * c);
        const Int4 rounded =
            __builtin_convertvector(magnitude * steps.inverse[c] + kRounding, Int4);
        const Float4 left = magnitude - __builtin_convertvector(rounded, Float4) * steps.step[c];
        error += left * left * Load4(errorScale + 4 * c);
        Store4(amplitude + 4 * c, rounded);
        nonZero |= uint64_t(NonZeroLanes(rounded)) << (4 * c);
    }
    return {CodedBits(amplitude, nonZero), Sum4(error), true};
}

uint64_t QuantiseBlock(const CoefficientBlock& block, int stepTable, int scanLimit,
                       int32_t amplitude[kBlockSamples]) {
    const StepsByScan& steps = kStepsByScan[stepTable];
    uint64_t nonZero = 0;
    for (int c = 0; c < kScanChunks; ++c) {
        const Float4 magnitude = Load4(block.magnitude + 4 * c);
        const Int4 rounded =
            __builtin_convertvector(magnitude * steps.inverse[c] + kRounding, Int4);
        Store4(amplitude + 4 * c, rounded);
        nonZero |= uint64_t(NonZeroLanes(rounded)) << (4 * c);
    }
    for (int s = scanLimit; s < kBlockSamples; ++s) amplitude[s] = 0;
    const uint64_t kept =
        scanLimit >= kBlockSamples ? ~uint64_t(0) : (uint64_t(1) << scanLimit) - 1;
    return nonZero & kept;
}

}  // namespace dv25
