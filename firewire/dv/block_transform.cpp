#include "firewire/dv/block_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "firewire/dv/float4.h"

namespace dv25 {
namespace {

constexpr int kHalf = kBlockSize / 2;

// Zig-zag scan position of each coefficient, rows of vertical frequency v, columns of
// horizontal frequency h.
constexpr uint8_t kScanPosition[kBlockSamples] = {
    0,  1,  5,  6,  14, 15, 27, 28,  //
    2,  4,  7,  13, 16, 26, 29, 42,  //
    3,  8,  12, 17, 25, 30, 41, 43,  //
    9,  11, 18, 24, 31, 40, 44, 53,  //
    10, 19, 23, 32, 39, 45, 52, 54,  //
    20, 22, 33, 38, 46, 51, 55, 60,  //
    21, 34, 37, 47, 50, 56, 59, 61,  //
    35, 36, 48, 49, 57, 58, 62, 63,
};

// Where the transform leaves coefficient (h, v): each line has the even frequencies
// first, then the odd ones.
constexpr int TransformIndex(int h, int v) {
    return v * kBlockSize + (h % 2 == 0 ? h / 2 : kHalf + h / 2);
}

struct ScanOrder {
    uint8_t index[kBlockSamples];  // by scan position, where the transform leaves it
};

constexpr ScanOrder MakeScanOrder() {
    ScanOrder order{};
    for (int v = 0; v < kBlockSize; ++v) {
        for (int h = 0; h < kBlockSize; ++h) {
            order.index[kScanPosition[v * kBlockSize + h]] = uint8_t(TransformIndex(h, v));
        }
    }
    return order;
}

constexpr ScanOrder kScanOrder = MakeScanOrder();

struct TransformTables {
    // The orthonormal DCT-II split by symmetry: even frequencies 2k act on the sums
    // p[i] + p[7 - i], odd frequencies 2k + 1 on the differences p[i] - p[7 - i].
    float even[kHalf][kHalf];  // [k][i]
    float odd[kHalf][kHalf];
    Float4 evenBySample[kHalf];  // [i] = even[0..3][i]
    Float4 oddBySample[kHalf];
    // W(h, v) where the transform leaves coefficient (h, v), four places at a time.
    Float4 weightByIndex[kBlockSamples / 4];
    float errorScale[kBlockSamples];  // by scan position
};

TransformTables MakeTables() {
    const double pi = std::acos(-1.0);
    auto cs = [pi](int m) { return std::cos(m * pi / 16.0); };
    auto basis = [pi](int u, int x) {
        const double k = u == 0 ? 1.0 / (2.0 * std::sqrt(2.0)) : 0.5;
        return k * std::cos(pi * u * (2 * x + 1) / 16.0);
    };
    // Per-frequency factors of the weighting.
    const double w[kBlockSize] = {1.0,
                                  cs(4) / (4.0 * cs(7) * cs(2)),
                                  cs(4) / (2.0 * cs(6)),
                                  1.0 / (2.0 * cs(5)),
                                  7.0 / 8.0,
                                  cs(4) / cs(3),
                                  cs(4) / cs(2),
                                  cs(4) / cs(1)};
    TransformTables t{};
    for (int k = 0; k < kHalf; ++k) {
        for (int i = 0; i < kHalf; ++i) {
            t.even[k][i] = float(basis(2 * k, i));
            t.odd[k][i] = float(basis(2 * k + 1, i));
        }
    }
    for (int i = 0; i < kHalf; ++i) {
        for (int k = 0; k < kHalf; ++k) {
            t.evenBySample[i][k] = t.even[k][i];
            t.oddBySample[i][k] = t.odd[k][i];
        }
    }
    for (int v = 0; v < kBlockSize; ++v) {
        for (int h = 0; h < kBlockSize; ++h) {
            const int s = kScanPosition[v * kBlockSize + h];
            const double weight = h == 0 && v == 0 ? 0.25 : w[h] * w[v] / 2.0;
            const int index = TransformIndex(h, v);
            t.weightByIndex[index / 4][index % 4] = float(weight);
            t.errorScale[s] = float(1.0 / (weight * weight));
        }
    }
    return t;
}

const TransformTables kTables = MakeTables();

// The 2-D DCT as two passes of the 1-D transform, each split into its even and odd halves.
// The vertical pass works on whole lines (two Float4 each); the horizontal pass works on
// each line of its result, leaving the even frequencies h = 0, 2, 4, 6 in the first four
// places of the line and the odd ones in the last four.
struct Line {
    Float4 left, right;
};

Line operator+(const Line& a, const Line& b) { return {a.left + b.left, a.right + b.right}; }
Line operator-(const Line& a, const Line& b) { return {a.left - b.left, a.right - b.right}; }
Line operator*(float f, const Line& a) { return {Splat4(f) * a.left, Splat4(f) * a.right}; }

void TransformVertically(const float* samples, Line (&out)[kBlockSize]) {
    Line line[kBlockSize];
    for (int y = 0; y < kBlockSize; ++y) {
        line[y] = {Load4(samples + y * kBlockSize), Load4(samples + y * kBlockSize + 4)};
    }
    Line sum[kHalf], difference[kHalf];
    for (int i = 0; i < kHalf; ++i) {
        sum[i] = line[i] + line[kBlockSize - 1 - i];
        difference[i] = line[i] - line[kBlockSize - 1 - i];
    }
    for (int k = 0; k < kHalf; ++k) {
        Line even = kTables.even[k][0] * sum[0];
        Line odd = kTables.odd[k][0] * difference[0];
        for (int i = 1; i < kHalf; ++i) {
            even = even + kTables.even[k][i] * sum[i];
            odd = odd + kTables.odd[k][i] * difference[i];
        }
        out[2 * k] = even;
        out[2 * k + 1] = odd;
    }
}

void TransformHorizontally(const Line (&in)[kBlockSize], float* out) {
    for (int v = 0; v < kBlockSize; ++v) {
        float x[kBlockSize];
        Store4(x, in[v].left);
        Store4(x + 4, in[v].right);
        Float4 even = Splat4(x[0] + x[7]) * kTables.evenBySample[0];
        Float4 odd = Splat4(x[0] - x[7]) * kTables.oddBySample[0];
        for (int i = 1; i < kHalf; ++i) {
            even += Splat4(x[i] + x[kBlockSize - 1 - i]) * kTables.evenBySample[i];
            odd += Splat4(x[i] - x[kBlockSize - 1 - i]) * kTables.oddBySample[i];
        }
        Store4(out + v * kBlockSize, even);
        Store4(out + v * kBlockSize + kHalf, odd);
    }
}

// The number of shifts k in 0..kStepShifts-1 at which a magnitude m quantises to a non-zero
// amplitude, int(m / 2^k + 0.5) >= 1: m reaches half the step 2^(k-1), or is the float
// just below it, whose sum with 0.5 rounds up to 1. Adding one to m's bits carries that
// float into the next binade, so the biased exponent e of the result tells it:
// e - 127 >= k - 1.
// Coefficients are counted by that number in eight-bit fields of one word, field n counting
// those that reach n shifts: the table holds the one to add for each exponent.
struct ReachByExponent {
    uint64_t countOne[256];
};

constexpr ReachByExponent MakeReachByExponent() {
    ReachByExponent table{};
    for (int e = 0; e < 256; ++e) {
        const int reached = e - 127 + 2;
        const int clamped = reached < 0 ? 0 : (reached > kStepShifts ? kStepShifts : reached);
        table.countOne[e] = uint64_t(1) << (8 * clamped);
    }
    return table;
}

constexpr ReachByExponent kReachByExponent = MakeReachByExponent();

int RoundToInt(float value) { return value >= 0.0f ? int(value + 0.5f) : -int(0.5f - value); }

bool IsFlat(const PixelBlock& pixels) {
    const Float4 first = Splat4(pixels.sample[0]);
    Int4 differs = Int4{};
    for (int c = 0; c < kBlockSamples / 4; ++c) differs |= Load4(pixels.sample + 4 * c) != first;
    return NonZeroLanes(differs) == 0;
}

void MakeFlat(float sample, CoefficientBlock& coefficients) {
    // The DC of a flat block of level p is W(0, 0) 8 p = 2 p.
    coefficients.dc = RoundToInt(2.0f * sample);
    for (float& m : coefficients.magnitude) m = 0.0f;
    coefficients.negative = 0;
    coefficients.peak = 0.0f;
}

}  // namespace

const float* ErrorScale() { return kTables.errorScale; }

void TransformBlock(const PixelBlock& pixels, CoefficientBlock& coefficients) {
    if (IsFlat(pixels)) {
        MakeFlat(pixels.sample[0], coefficients);
        return;
    }
    Line vertical[kBlockSize];
    TransformVertically(pixels.sample, vertical);
    float flat[kBlockSamples];
    TransformHorizontally(vertical, flat);

    constexpr int kChunks = kBlockSamples / 4;
    float weighted[kBlockSamples];
    for (int c = 0; c < kChunks; ++c) {
        Store4(weighted + 4 * c, Load4(flat + 4 * c) * kTables.weightByIndex[c]);
    }
    float scanned[kBlockSamples];
    // Unrolled, each move has fixed places.
#pragma GCC unroll 64
    for (int s = 0; s < kBlockSamples; ++s) scanned[s] = weighted[kScanOrder.index[s]];
    coefficients.dc = RoundToInt(scanned[0]);
    scanned[0] = 0.0f;

    // Magnitudes, signs and the largest magnitude.
    const Int4 kNoSign = Int4{} + 0x7FFFFFFF;
    uint64_t negative = 0;
    Float4 peak = Splat4(0.0f);
    for (int c = 0; c < kChunks; ++c) {
        const Int4 bits = Int4(Load4(scanned + 4 * c));
        const Float4 magnitude = Float4(bits & kNoSign);
        Store4(coefficients.magnitude + 4 * c, magnitude);
        peak = Max4(magnitude, peak);
        negative |= uint64_t(SignLanes(bits)) << (4 * c);
    }
    coefficients.negative = negative;
    coefficients.peak = std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3]));
}

void MeasureAreas(CoefficientBlock& coefficients) {
    for (int area = 0; area < kAreas; ++area) {
        const int first = kAreaStart[area], end = kAreaStart[area + 1];
        uint64_t reached = 0;  // no area has 256 coefficients, so no field overflows
        float peak = 0.0f;
        for (int s = first; s < end; ++s) {
            const float magnitude = coefficients.magnitude[s];
            peak = magnitude > peak ? magnitude : peak;
            uint32_t magnitudeBits;
            std::memcpy(&magnitudeBits, &magnitude, sizeof magnitudeBits);
            reached += kReachByExponent.countOne[(magnitudeBits + 1) >> 23];
        }
        // A coefficient is non-zero at shift k when it reaches more than k shifts.
        int atLeast = 0;
        for (int k = kStepShifts - 1; k >= 0; --k) {
            atLeast += int(reached >> (8 * (k + 1)) & 0xFF);
            coefficients.nonZeroAt[area][k] = uint8_t(atLeast);
        }
        coefficients.areaPeak[area] = peak;
    }
}

}  // namespace dv25
