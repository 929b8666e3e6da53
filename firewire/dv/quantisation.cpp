#include "firewire/dv/quantisation.h"

#include <emmintrin.h>

#include "firewire/dv/bit_scan.h"
#include "firewire/dv/float4.h"
#include "firewire/dv/float8.h"
#include "firewire/dv/vlc.h"

namespace dv25 {
namespace {

constexpr float kStep[kStepShifts] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f};

// The steps of each step table by scan position, four positions at a time.
constexpr int kScanChunks = kBlockSamples / 4;

// The chunks are taken in groups of four, sixteen positions, whose non-zero lanes one mask
// operation tells.
constexpr int kGroupChunks = 4;
constexpr int kGroupPositions = 4 * kGroupChunks;
constexpr int kScanGroups = kScanChunks / kGroupChunks;

// Bit i set when lane i % 4 of chunk i / 4 is not zero. Narrowing with signed saturation
// keeps every value that is not zero so.
inline uint64_t NonZeroOfGroup(const Int4 (&chunk)[kGroupChunks]) {
    const __m128i low = _mm_packs_epi32(__m128i(chunk[0]), __m128i(chunk[1]));
    const __m128i high = _mm_packs_epi32(__m128i(chunk[2]), __m128i(chunk[3]));
    const __m128i zero = _mm_cmpeq_epi8(_mm_packs_epi16(low, high), _mm_setzero_si128());
    return uint64_t(~_mm_movemask_epi8(zero) & 0xFFFF);
}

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

// A pair's entry in the code-length table is run * 256 + amplitude, and its run is the
// position minus the position before it, less one. So the amplitudes are kept with their
// position's row added, s * 256, and the previous position's row, plus one, taken off: one
// subtraction per pair, from two words already at hand.
constexpr int kRowOfRun = 256;

struct PositionRows {
    Int4 row[kScanChunks];             // s * 256 by scan position s
    int32_t following[kBlockSamples];  // (s + 1) * 256: what a pair after s takes off
};

PositionRows MakePositionRows() {
    PositionRows rows{};
    for (int s = 0; s < kBlockSamples; ++s) {
        rows.row[s / 4][s % 4] = s * kRowOfRun;
        rows.following[s] = (s + 1) * kRowOfRun;
    }
    return rows;
}

const PositionRows kPositionRows = MakePositionRows();

// Bits of the codes of the non-zero amplitudes and the end-of-block code, from each
// amplitude plus its position's row. Scan position 0 (the DC) is never among the non-zero
// ones.
int CodedBits(const int32_t (&rowAndAmplitude)[kBlockSamples], uint64_t nonZero) {
    const uint8_t* lengths = CodeLengthTable();
    uint32_t bits = kEndOfBlockBits;
    uint32_t taken = uint32_t(kPositionRows.following[0]);
    while (nonZero != 0) {
        const int s = LowestSetBit(nonZero);
        nonZero &= nonZero - 1;
        bits += lengths[uint32_t(rowAndAmplitude[s]) - taken];
        taken = uint32_t(kPositionRows.following[s]);
    }
    return int(bits);
}

// Each quantiser rounds a block's magnitudes at a step table's steps in one pass that gives
// the amplitudes and which of them are not zero. For an evaluation (kCost) the pass keeps
// each amplitude with its position's row added, for the codes, and adds up the squared error
// the rounding leaves; for a quantisation it keeps the amplitudes alone. Every quantiser does
// the same float operations, and adds up the errors in four sums, one for each scan position
// modulo 4, in the positions' order, added at the end as (0 + 1) + (2 + 3).
struct Rounding {
    const StepsByScan& steps;
    const float* inverse = reinterpret_cast<const float*>(steps.inverse);
    const float* step = reinterpret_cast<const float*>(steps.step);
    const int32_t* row = reinterpret_cast<const int32_t*>(kPositionRows.row);
};

template <bool kCost>
uint64_t RoundPortable(const CoefficientBlock& block, const Rounding& r, int32_t* amplitude,
                       float (&error)[4]) {
    const float* errorScale = kCost ? ErrorScale() : nullptr;
    uint64_t nonZero = 0;
    for (int s = 0; s < kBlockSamples; ++s) {
        const float magnitude = block.magnitude[s];
        const int32_t rounded = int32_t(magnitude * r.inverse[s] + kRounding);
        nonZero |= uint64_t(rounded != 0) << s;
        if constexpr (kCost) {
            const float left = magnitude - float(rounded) * r.step[s];
            error[s % 4] += left * left * errorScale[s];
            amplitude[s] = rounded + r.row[s];
        } else {
            amplitude[s] = rounded;
        }
    }
    return nonZero;
}

// Four positions at a time.
template <bool kCost>
inline __attribute__((always_inline)) uint64_t RoundSse2(const CoefficientBlock& block,
                                                         const Rounding& r, int32_t* amplitude,
                                                         Float4& error) {
    const float* errorScale = kCost ? ErrorScale() : nullptr;
    uint64_t nonZero = 0;
    for (int g = 0; g < kScanGroups; ++g) {
        Int4 rounded[kGroupChunks];
        for (int k = 0; k < kGroupChunks; ++k) {
            const int c = g * kGroupChunks + k;
            const Float4 magnitude = Load4(block.magnitude + 4 * c);
            rounded[k] = __builtin_convertvector(magnitude * r.steps.inverse[c] + kRounding, Int4);
            if constexpr (kCost) {
                const Float4 left =
                    magnitude - __builtin_convertvector(rounded[k], Float4) * r.steps.step[c];
                error += left * left * Load4(errorScale + 4 * c);
                Store4(amplitude + 4 * c, rounded[k] + kPositionRows.row[c]);
            } else {
                Store4(amplitude + 4 * c, rounded[k]);
            }
        }
        nonZero |= NonZeroOfGroup(rounded) << (kGroupPositions * g);
    }
    return nonZero;
}

// Bit i set when lane i is not zero.
VP_AVX2_INLINE uint64_t NonZeroLanes8(Int8 v) {
    return uint64_t(~_mm256_movemask_ps(__m256(v == 0)) & 0xFF);
}

VP_AVX2_INLINE Float4 LowHalf(Float8 v) { return Float4(_mm256_castps256_ps128(__m256(v))); }

VP_AVX2_INLINE Float4 HighHalf(Float8 v) { return Float4(_mm256_extractf128_ps(__m256(v), 1)); }

// Eight positions at a time; the errors of each eight are added as two fours.
template <bool kCost>
VP_AVX2_INLINE uint64_t RoundAvx2(const CoefficientBlock& block, const Rounding& r,
                                  int32_t* amplitude, Float4& error) {
    const float* errorScale = kCost ? ErrorScale() : nullptr;
    uint64_t nonZero = 0;
    for (int s = 0; s < kBlockSamples; s += 8) {
        const Float8 magnitude = Load8(block.magnitude + s);
        const Int8 rounded =
            __builtin_convertvector(magnitude * Load8(r.inverse + s) + Splat8(kRounding), Int8);
        Int8 kept = rounded;
        if constexpr (kCost) {
            const Float8 left =
                magnitude - __builtin_convertvector(rounded, Float8) * Load8(r.step + s);
            const Float8 squared = left * left * Load8(errorScale + s);
            error += LowHalf(squared);
            error += HighHalf(squared);
            kept += Load8(r.row + s);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(amplitude + s), __m256i(kept));
        nonZero |= NonZeroLanes8(rounded) << s;
    }
    return nonZero;
}

BlockCost EvaluateBlockPortable(const CoefficientBlock& block, int stepTable) {
    if (!Codable(block, kShiftsOfTable.steps[stepTable])) return {kEndOfBlockBits, 0.0f, false};
    int32_t rowAndAmplitude[kBlockSamples];
    float error[4] = {};
    const uint64_t nonZero =
        RoundPortable<true>(block, Rounding{kStepsByScan[stepTable]}, rowAndAmplitude, error);
    return {CodedBits(rowAndAmplitude, nonZero), (error[0] + error[1]) + (error[2] + error[3]),
            true};
}

uint64_t QuantisePortable(const CoefficientBlock& block, int stepTable,
                          int32_t amplitude[kBlockSamples]) {
    float unused[4] = {};
    return RoundPortable<false>(block, Rounding{kStepsByScan[stepTable]}, amplitude, unused);
}

BlockCost EvaluateBlockSse2(const CoefficientBlock& block, int stepTable) {
    if (!Codable(block, kShiftsOfTable.steps[stepTable])) return {kEndOfBlockBits, 0.0f, false};
    int32_t rowAndAmplitude[kBlockSamples];
    Float4 error = Splat4(0.0f);
    const uint64_t nonZero =
        RoundSse2<true>(block, Rounding{kStepsByScan[stepTable]}, rowAndAmplitude, error);
    return {CodedBits(rowAndAmplitude, nonZero), Sum4(error), true};
}

uint64_t QuantiseSse2(const CoefficientBlock& block, int stepTable,
                      int32_t amplitude[kBlockSamples]) {
    Float4 unused;
    return RoundSse2<false>(block, Rounding{kStepsByScan[stepTable]}, amplitude, unused);
}

VP_AVX2 BlockCost EvaluateBlockAvx2(const CoefficientBlock& block, int stepTable) {
    if (!Codable(block, kShiftsOfTable.steps[stepTable])) return {kEndOfBlockBits, 0.0f, false};
    int32_t rowAndAmplitude[kBlockSamples];
    Float4 error = Splat4(0.0f);
    const uint64_t nonZero =
        RoundAvx2<true>(block, Rounding{kStepsByScan[stepTable]}, rowAndAmplitude, error);
    return {CodedBits(rowAndAmplitude, nonZero), Sum4(error), true};
}

VP_AVX2 uint64_t QuantiseAvx2(const CoefficientBlock& block, int stepTable,
                              int32_t amplitude[kBlockSamples]) {
    Float4 unused;
    return RoundAvx2<false>(block, Rounding{kStepsByScan[stepTable]}, amplitude, unused);
}

using processor::InstructionSet;
constexpr BlockQuantiser kBlockQuantisers[] = {
    {InstructionSet::kPortable, EvaluateBlockPortable, QuantisePortable},
    {InstructionSet::kSse2, EvaluateBlockSse2, QuantiseSse2},
    {InstructionSet::kAvx2, EvaluateBlockAvx2, QuantiseAvx2},
};
static_assert(processor::InOrder(kBlockQuantisers), "portable first, the fastest last");

const BlockQuantisers kRunnableQuantisers = processor::RunnableOf(kBlockQuantisers);
const auto kFastestEvaluate = kRunnableQuantisers.fastest().evaluate;
const auto kFastestQuantise = kRunnableQuantisers.fastest().quantise;

}  // namespace

BlockQuantisers RunnableBlockQuantisers() { return kRunnableQuantisers; }

BlockCost EvaluateBlock(const CoefficientBlock& block, int stepTable) {
    return kFastestEvaluate(block, stepTable);
}

uint64_t QuantiseBlock(const CoefficientBlock& block, int stepTable, int scanLimit,
                       int32_t amplitude[kBlockSamples]) {
    const uint64_t nonZero = kFastestQuantise(block, stepTable, amplitude);
    for (int s = scanLimit; s < kBlockSamples; ++s) amplitude[s] = 0;
    const uint64_t kept =
        scanLimit >= kBlockSamples ? ~uint64_t(0) : (uint64_t(1) << scanLimit) - 1;
    return nonZero & kept;
}

}  // namespace dv25
