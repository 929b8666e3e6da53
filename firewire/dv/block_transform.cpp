#include "firewire/dv/block_transform.h"

#include <algorithm>
#include <cmath>

#include "firewire/dv/float4.h"
#include "firewire/dv/float8.h"

namespace dv25 {
namespace {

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

// Where the transform leaves coefficient (h, v): its second pass works on the first's
// transposed result, so line h holds the vertical frequencies v = 0..7.
constexpr int TransformIndex(int h, int v) { return h * kBlockSize + v; }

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

// The 2-D DCT as two passes of the 1-D transform, each on eight lines of eight samples at
// once, two Float4 a line.
struct Line {
    Float4 left, right;
};

Line operator+(const Line& a, const Line& b) { return {a.left + b.left, a.right + b.right}; }
Line operator-(const Line& a, const Line& b) { return {a.left - b.left, a.right - b.right}; }
Line operator*(float f, const Line& a) {
    const Float4 factor = Splat4(f);
    return {factor * a.left, factor * a.right};
}

// The butterflies' constant factors are floats for lines and rows of floats, doubles for
// plain doubles.
template <typename T>
struct FactorOf {
    using type = float;
};
template <>
struct FactorOf<double> {
    using type = double;
};

constexpr double kCos2 = 0.92387953251128676;  // cos 2 pi/16
constexpr double kCos4 = 0.70710678118654752;  // cos 4 pi/16
constexpr double kCos6 = 0.38268343236508977;  // cos 6 pi/16
constexpr double kSqrt2 = 1.41421356237309505;

// The 8-point DCT-II by the butterflies of Arai, Agui and Nakajima: five multiplications,
// and each output k left scaled by a constant factor of its own, which the weighting takes
// up. Works on lines of samples, four (Float4 pairs) or eight (Float8) at a time, with the
// same operations in each lane, and, to measure those factors, on plain numbers. Always
// inlined, so that on Float8 it is built for AVX2 like its caller.
template <typename T>
inline __attribute__((always_inline)) void Butterflies(T (&d)[kBlockSize]) {
    using Factor = typename FactorOf<T>::type;
    const T t0 = d[0] + d[7], t7 = d[0] - d[7], t1 = d[1] + d[6], t6 = d[1] - d[6];
    const T t2 = d[2] + d[5], t5 = d[2] - d[5], t3 = d[3] + d[4], t4 = d[3] - d[4];
    // Even frequencies from the sums.
    const T e0 = t0 + t3, e3 = t0 - t3, e1 = t1 + t2, e2 = t1 - t2;
    d[0] = e0 + e1;
    d[4] = e0 - e1;
    const T rotated = Factor(kCos4) * (e2 + e3);
    d[2] = e3 + rotated;
    d[6] = e3 - rotated;
    // Odd frequencies from the differences.
    const T o0 = t4 + t5, o1 = t5 + t6, o2 = t6 + t7;
    const T z5 = Factor(kCos6) * (o0 - o2);
    const T z2 = Factor(kSqrt2 * kCos6) * o0 + z5;
    const T z4 = Factor(kSqrt2 * kCos2) * o2 + z5;
    const T z3 = Factor(kCos4) * o1;
    const T z11 = t7 + z3, z13 = t7 - z3;
    d[5] = z13 + z2;
    d[3] = z13 - z2;
    d[1] = z11 + z4;
    d[7] = z11 - z4;
}

struct TransformTables {
    // W(h, v) divided by the factors the butterflies leave on (h, v), where the transform
    // leaves it, aligned for whole lines of eight.
    alignas(32) float weightByIndex[kBlockSamples];
    float errorScale[kBlockSamples];  // by scan position
};

TransformTables MakeTables() {
    const double pi = std::acos(-1.0);
    auto cs = [pi](int m) { return std::cos(m * pi / 16.0); };
    // The butterflies' factor of each output: their output for the first sample alone,
    // against the orthonormal basis there.
    double factor[kBlockSize];
    double impulse[kBlockSize] = {1.0};
    Butterflies(impulse);
    for (int k = 0; k < kBlockSize; ++k) {
        const double basis = (k == 0 ? 1.0 / (2.0 * std::sqrt(2.0)) : 0.5) * cs(k);
        factor[k] = impulse[k] / basis;
    }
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
    for (int v = 0; v < kBlockSize; ++v) {
        for (int h = 0; h < kBlockSize; ++h) {
            const int s = kScanPosition[v * kBlockSize + h];
            const double weight = h == 0 && v == 0 ? 0.25 : w[h] * w[v] / 2.0;
            const int index = TransformIndex(h, v);
            t.weightByIndex[index] = float(weight / (factor[h] * factor[v]));
            t.errorScale[s] = float(1.0 / (weight * weight));
        }
    }
    return t;
}

const TransformTables kTables = MakeTables();

// Lines of eight samples become columns: four 4 x 4 transposes.
struct Quarter {
    Float4 row[4];
};

Quarter Transposed(Float4 a, Float4 b, Float4 c, Float4 d) {
    __m128 r0 = __m128(a), r1 = __m128(b), r2 = __m128(c), r3 = __m128(d);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {{Float4(r0), Float4(r1), Float4(r2), Float4(r3)}};
}

void Transpose(const Line (&in)[kBlockSize], Line (&out)[kBlockSize]) {
    const Quarter topLeft = Transposed(in[0].left, in[1].left, in[2].left, in[3].left);
    const Quarter bottomLeft = Transposed(in[4].left, in[5].left, in[6].left, in[7].left);
    const Quarter topRight = Transposed(in[0].right, in[1].right, in[2].right, in[3].right);
    const Quarter bottomRight = Transposed(in[4].right, in[5].right, in[6].right, in[7].right);
    for (int i = 0; i < 4; ++i) {
        out[i] = {topLeft.row[i], bottomLeft.row[i]};
        out[4 + i] = {topRight.row[i], bottomRight.row[i]};
    }
}

void Transform(const float* samples, float* out) {
    Line lines[kBlockSize];
    for (int y = 0; y < kBlockSize; ++y) {
        lines[y] = {Load4(samples + y * kBlockSize), Load4(samples + y * kBlockSize + 4)};
    }
    Butterflies(lines);  // line v: vertical frequency v of each column
    Line columns[kBlockSize];
    Transpose(lines, columns);
    Butterflies(columns);  // line h: frequency (h, v) for v = 0..7
    for (int h = 0; h < kBlockSize; ++h) {
        Store4(out + h * kBlockSize, columns[h].left);
        Store4(out + h * kBlockSize + 4, columns[h].right);
    }
}

int RoundToInt(float value) { return value >= 0.0f ? int(value + 0.5f) : -int(0.5f - value); }

bool IsFlat(const PixelBlock& pixels) {
    const Float4 first = Splat4(pixels.sample[0]);
    Int4 differs = Int4{};
    for (int c = 0; c < kBlockSamples / 4; ++c) differs |= Load4(pixels.sample + 4 * c) != first;
    return NonZeroLanes(differs) == 0;
}

bool IsFlatRow(const float* row) {
    const Float4 first = Splat4(row[0]);
    return NonZeroLanes((Load4(row) != first) | (Load4(row + 4) != first)) == 0;
}

void MakeFlat(float sample, CoefficientBlock& coefficients) {
    // The DC of a flat block of level p is W(0, 0) 8 p = 2 p.
    coefficients.dc = RoundToInt(2.0f * sample);
    for (float& m : coefficients.magnitude) m = 0.0f;
    coefficients.negative = 0;
    coefficients.peak = 0.0f;
}

// Rows all alike: the first pass leaves 8 times the row in its DC line, exactly (sums of
// equal numbers only double them), and exactly +0 in the others, whose second pass and
// weighting stay +0. So the second pass on that one line, with the same float operations
// the full transform does in its lane, gives the same coefficients at v = 0 and zero
// elsewhere.
void MakeRepeatedRows(const float* row, CoefficientBlock& coefficients) {
    float line[kBlockSize];
    for (int h = 0; h < kBlockSize; ++h) line[h] = 8.0f * row[h];
    Butterflies(line);
    for (float& m : coefficients.magnitude) m = 0.0f;
    uint64_t negative = 0;
    float peak = 0.0f;
    for (int h = 0; h < kBlockSize; ++h) {
        const int index = TransformIndex(h, 0);
        const float weighted = line[h] * kTables.weightByIndex[index];
        if (h == 0) {
            coefficients.dc = RoundToInt(weighted);
            continue;
        }
        const int s = kScanPosition[h];  // frequency (h, 0) is on the scan table's first row
        const float magnitude = std::fabs(weighted);
        coefficients.magnitude[s] = magnitude;
        negative |= uint64_t(std::signbit(weighted)) << s;
        peak = std::max(peak, magnitude);
    }
    coefficients.negative = negative;
    coefficients.peak = peak;
}

// Magnitudes, signs and the largest magnitude of the weighted coefficients in scan order; the
// DC at scan position 0 is neither.
void TakeScanned(const float* scanned, CoefficientBlock& coefficients) {
    coefficients.dc = RoundToInt(scanned[0]);
    coefficients.magnitude[0] = 0.0f;
    uint64_t negative = 0;
    float peak = 0.0f;
    for (int s = 1; s < kBlockSamples; ++s) {
        const float magnitude = std::fabs(scanned[s]);
        coefficients.magnitude[s] = magnitude;
        negative |= uint64_t(std::signbit(scanned[s])) << s;
        peak = std::max(peak, magnitude);
    }
    coefficients.negative = negative;
    coefficients.peak = peak;
}

// The portable transform: the butterflies down each column and then along each line of
// plain floats, the operations the SSE2 transform does in each lane, so the same bits.
void TransformBlockPortable(const PixelBlock& pixels, CoefficientBlock& coefficients) {
    const float* sample = pixels.sample;
    if (std::all_of(sample, sample + kBlockSamples, [&](float s) { return s == sample[0]; })) {
        MakeFlat(sample[0], coefficients);
        return;
    }
    float vertical[kBlockSamples];  // line v: vertical frequency v of each column
    for (int x = 0; x < kBlockSize; ++x) {
        float column[kBlockSize];
        for (int y = 0; y < kBlockSize; ++y) column[y] = sample[kBlockSize * y + x];
        Butterflies(column);
        for (int v = 0; v < kBlockSize; ++v) vertical[kBlockSize * v + x] = column[v];
    }
    float weighted[kBlockSamples];
    for (int v = 0; v < kBlockSize; ++v) {
        float line[kBlockSize];
        for (int x = 0; x < kBlockSize; ++x) line[x] = vertical[kBlockSize * v + x];
        Butterflies(line);  // frequency (h, v) for h = 0..7
        for (int h = 0; h < kBlockSize; ++h) {
            const int index = TransformIndex(h, v);
            weighted[index] = line[h] * kTables.weightByIndex[index];
        }
    }
    float scanned[kBlockSamples];
    for (int s = 0; s < kBlockSamples; ++s) scanned[s] = weighted[kScanOrder.index[s]];
    TakeScanned(scanned, coefficients);
}

// Four samples at a time in SSE2 registers, through Float4.
void TransformBlockSse2(const PixelBlock& pixels, CoefficientBlock& coefficients) {
    if (IsFlat(pixels)) {
        MakeFlat(pixels.sample[0], coefficients);
        return;
    }
    float flat[kBlockSamples];
    Transform(pixels.sample, flat);

    constexpr int kChunks = kBlockSamples / 4;
    float weighted[kBlockSamples];
    for (int c = 0; c < kChunks; ++c) {
        Store4(weighted + 4 * c, Load4(flat + 4 * c) * Load4(kTables.weightByIndex + 4 * c));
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

// The AVX2 twin: a whole line of eight in one Float8, the same float operations in each
// lane as the portable and SSE2 transforms, so the same bits. The zig-zag read-out gathers each run
// of eight scan positions from the lines that hold them, in registers.

// Where a run of eight scan positions takes its coefficients from one line of the
// transform: the lane each position would take, and which positions do take it.
struct ScanPiece {
    int run;  // scan positions 8 run .. 8 run + 7
    int line;
    bool first;  // the run's first piece, which the others are blended into
    int lane[kBlockSize];
    int take[kBlockSize];  // -1 where the position takes this line's lane, else 0
};

constexpr int kMaxScanPieces = kBlockSize * kBlockSize;

struct ScanPieces {
    ScanPiece piece[kMaxScanPieces];
    int count;
};

constexpr ScanPieces MakeScanPieces() {
    ScanPieces pieces{};
    for (int run = 0; run < kBlockSize; ++run) {
        bool first = true;
        for (int line = 0; line < kBlockSize; ++line) {
            ScanPiece piece{run, line, first, {}, {}};
            bool used = false;
            for (int i = 0; i < kBlockSize; ++i) {
                const int index = kScanOrder.index[kBlockSize * run + i];
                if (index / kBlockSize != line) continue;
                piece.lane[i] = index % kBlockSize;
                piece.take[i] = -1;
                used = true;
            }
            if (!used) continue;
            pieces.piece[pieces.count++] = piece;
            first = false;
        }
    }
    return pieces;
}

constexpr ScanPieces kScanPieces = MakeScanPieces();

// Lane i of line j becomes lane j of line i.
VP_AVX2_INLINE void Transpose8(Float8 (&l)[kBlockSize]) {
    __m256 t[kBlockSize], u[kBlockSize];
    for (int i = 0; i < kBlockSize; i += 2) {
        t[i] = _mm256_unpacklo_ps(__m256(l[i]), __m256(l[i + 1]));
        t[i + 1] = _mm256_unpackhi_ps(__m256(l[i]), __m256(l[i + 1]));
    }
    for (int i = 0; i < kBlockSize; i += 4) {
        u[i] = _mm256_shuffle_ps(t[i], t[i + 2], 0x44);
        u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], 0xEE);
        u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0x44);
        u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0xEE);
    }
    for (int i = 0; i < 4; ++i) {
        l[i] = Float8(_mm256_permute2f128_ps(u[i], u[i + 4], 0x20));
        l[i + 4] = Float8(_mm256_permute2f128_ps(u[i], u[i + 4], 0x31));
    }
}

VP_AVX2 void TransformBlockAvx2(const PixelBlock& pixels, CoefficientBlock& coefficients) {
    Float8 lines[kBlockSize];
    const Float8 level = Splat8(pixels.sample[0]);
    Int8 differs = Int8{};
    for (int y = 0; y < kBlockSize; ++y) {
        lines[y] = Load8(pixels.sample + kBlockSize * y);
        differs |= lines[y] != level;
    }
    if (SignLanes8(Float8(differs)) == 0) {
        MakeFlat(pixels.sample[0], coefficients);
        return;
    }
    Butterflies(lines);  // line v: vertical frequency v of each column
    Transpose8(lines);
    Butterflies(lines);  // line h: frequency (h, v) for v = 0..7
    for (int h = 0; h < kBlockSize; ++h) {
        lines[h] = lines[h] * Load8(kTables.weightByIndex + kBlockSize * h);
    }
    coefficients.dc = RoundToInt(lines[0][0]);

    Float8 runs[kBlockSize];
#pragma GCC unroll 64
    for (int p = 0; p < kScanPieces.count; ++p) {
        const ScanPiece& piece = kScanPieces.piece[p];
        const Float8 moved = Permuted8(lines[piece.line], Load8(piece.lane));
        runs[piece.run] = piece.first ? moved : Blend8(runs[piece.run], moved, Load8(piece.take));
    }
    // Magnitudes, signs and the largest magnitude; scan position 0, the DC, is neither.
    const Int8 kNoSign = Int8{} + 0x7FFFFFFF;
    uint64_t negative = 0;
    Float8 peak = Splat8(0.0f);
    for (int run = 0; run < kBlockSize; ++run) {
        const Int8 noSign = run == 0 ? Int8{0,          0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF,
                                            0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}
                                     : kNoSign;
        const Float8 magnitude = Float8(Int8(runs[run]) & noSign);
        Store8(coefficients.magnitude + kBlockSize * run, magnitude);
        peak = Max8(magnitude, peak);
        negative |= uint64_t(SignLanes8(runs[run])) << (kBlockSize * run);
    }
    coefficients.negative = negative & ~uint64_t(1);
    coefficients.peak = Max8Lanes(peak);
}

using processor::InstructionSet;
constexpr BlockTransformer kBlockTransformers[] = {
    {InstructionSet::kPortable, TransformBlockPortable},
    {InstructionSet::kSse2, TransformBlockSse2},
    {InstructionSet::kAvx2, TransformBlockAvx2},
};
static_assert(processor::InOrder(kBlockTransformers), "portable first, the fastest last");

const BlockTransformers kRunnableTransformers = processor::RunnableOf(kBlockTransformers);
const auto kFastestTransform = kRunnableTransformers.fastest().transform;

// The largest magnitude of an area, four scan positions at a time; those of a run of four
// that lie outside the area count as zero, which no magnitude is below. With the area fixed
// the loop unrolls and the masks are constants.
template <int kArea>
float AreaPeak(const float* magnitude) {
    constexpr int kStart = kAreaStart[kArea], kEnd = kAreaStart[kArea + 1];
    Float4 peak = Splat4(0.0f);
    for (int first = kStart / 4 * 4; first < kEnd; first += 4) {
        const Int4 position = Int4{0, 1, 2, 3} + first;
        const Int4 inside = (position >= kStart) & (position < kEnd);
        peak = Max4(peak, Float4(Int4(Load4(magnitude + first)) & inside));
    }
    return std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3]));
}

}  // namespace

BlockTransformers RunnableBlockTransformers() { return kRunnableTransformers; }

void TransformRepeatedRows(const PixelBlock& pixels, CoefficientBlock& coefficients) {
    if (IsFlatRow(pixels.sample)) {
        MakeFlat(pixels.sample[0], coefficients);
        return;
    }
    MakeRepeatedRows(pixels.sample, coefficients);
}

const float* ErrorScale() { return kTables.errorScale; }

void TransformBlock(const PixelBlock& pixels, CoefficientBlock& coefficients) {
    kFastestTransform(pixels, coefficients);
}

void MeasureAreas(CoefficientBlock& coefficients) {
    const float* magnitude = coefficients.magnitude;
    coefficients.areaPeak[0] = AreaPeak<0>(magnitude);
    coefficients.areaPeak[1] = AreaPeak<1>(magnitude);
    coefficients.areaPeak[2] = AreaPeak<2>(magnitude);
    coefficients.areaPeak[3] = AreaPeak<3>(magnitude);
}

}  // namespace dv25
