#include "host/document/scaler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stand_in {

namespace {

// 8-bit channels keep 7 fraction bits between the passes (255 << 7 fits 16 bits); 16-bit
// channels keep their own 16 bits.
constexpr int kEightBitFractionBits = 7;
constexpr uint32_t kEightBitCeiling = 255u << kEightBitFractionBits;
constexpr int kEightBitFinalShift = kWeightBits + kEightBitFractionBits;
// Longer filters down the rows (reductions past 64 times) add up row by row.
constexpr size_t kWideRowsMostTaps = 128;
// Filters across of one tap (copies and nearest picks) stay on scalars; longer ones go to the
// multiply-adds.
constexpr int32_t kScalarColumnsMostTaps = 1;

const std::array<uint8_t, 65536>& SixteenToEightTable() {
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> values{};
        for (uint32_t v = 0; v < values.size(); ++v) values[v] = uint8_t((2 * v + 257) / 514);
        return values;
    }();
    return table;
}

bool SameRect(const PixelRect& a, const PixelRect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Cumulative rounding keeps each sample's weights summing to exactly kWeightOne, so a
// uniform area stays uniform and a one-to-one copy stays exact. Zero weights at either end
// are dropped.
int32_t QuantizeWeights(const std::vector<double>& weights, std::vector<uint16_t>& quantized) {
    quantized.clear();
    double cumulative = 0.0;
    uint32_t previous = 0;
    for (size_t k = 0; k < weights.size(); ++k) {
        cumulative += weights[k];
        uint32_t reached = k + 1 == weights.size()
                               ? kWeightOne
                               : uint32_t(std::lround(std::min(cumulative, 1.0) * kWeightOne));
        reached = std::max(reached, previous);
        quantized.push_back(uint16_t(reached - previous));
        previous = reached;
    }
    size_t lead = 0;
    while (quantized[lead] == 0) ++lead;
    quantized.erase(quantized.begin(), quantized.begin() + ptrdiff_t(lead));
    while (quantized.back() == 0) quantized.pop_back();
    return int32_t(lead);
}

AxisPlan MakeAxisPlan(const AxisMapping& axis, Resampling resampling, int32_t writtenBegin,
                      int32_t writtenEnd) {
    const size_t count = size_t(int64_t(writtenEnd) - writtenBegin);
    std::vector<std::vector<uint16_t>> perSample(count);
    AxisPlan plan;
    plan.start.resize(count);
    plan.counts.resize(count);
    std::vector<double> weights;
    int32_t lowest = std::numeric_limits<int32_t>::max();
    int32_t highest = std::numeric_limits<int32_t>::min();
    for (size_t i = 0; i < count; ++i) {
        int32_t first = 0;
        AxisContributions(axis, resampling, int64_t(writtenBegin) + int64_t(i), &first, weights);
        plan.start[i] = first + QuantizeWeights(weights, perSample[i]);
        plan.counts[i] = uint16_t(perSample[i].size());
        plan.taps = std::max(plan.taps, int32_t(perSample[i].size()));
        lowest = std::min(lowest, plan.start[i]);
        highest = std::max(highest, plan.start[i] + int32_t(perSample[i].size()) - 1);
    }
    plan.weights.assign(count * size_t(plan.taps), 0);
    for (size_t i = 0; i < count; ++i)
        std::copy(perSample[i].begin(), perSample[i].end(),
                  plan.weights.begin() + ptrdiff_t(i * size_t(plan.taps)));
    plan.sourceFirst = lowest;
    plan.sourceCount = highest - lowest + 1;
    return plan;
}

// Between the passes a row holds 16-bit values: 8-bit channels with kEightBitFractionBits
// fraction bits, 16-bit channels as they are.
template <bool kEightBit>
struct Depth {
    static uint16_t FromSample(uint32_t sample) {
        if (kEightBit) return uint16_t(std::min(sample << kEightBitFractionBits, kEightBitCeiling));
        return uint16_t(sample);
    }
    static uint16_t FromRowSum(uint32_t sum) {
        constexpr int shift = kEightBit ? kWeightBits - kEightBitFractionBits : kWeightBits;
        const uint32_t value = (sum + (1u << (shift - 1))) >> shift;
        return uint16_t(kEightBit ? std::min(value, kEightBitCeiling) : value);
    }
    static uint8_t FromColumnSum(uint32_t sum) {
        if (kEightBit)
            return uint8_t((sum + (1u << (kEightBitFinalShift - 1))) >> kEightBitFinalShift);
        return SixteenToEightTable()[(sum + (kWeightOne >> 1)) >> kWeightBits];
    }
};

// One destination row, first down the rows: the weighted source rows, restricted to the
// columns the destination reads, go into `line`. With a fixed count of rows the sums stay in
// registers and the loop over the columns vectorises; longer filters add up row by row.
template <bool kEightBit, int kTaps>
void FilterRowsFixed(const uint16_t* first, size_t stride, const uint16_t* weights, size_t width,
                     uint16_t* out) {
    using D = Depth<kEightBit>;
    uint32_t w[kTaps];
    for (int k = 0; k < kTaps; ++k) w[k] = weights[k];
    for (size_t x = 0; x < width; ++x) {
        uint32_t sum = 0;
        for (int k = 0; k < kTaps; ++k) sum += w[k] * first[size_t(k) * stride + x];
        out[x] = kTaps == 1 ? D::FromSample(first[x]) : D::FromRowSum(sum);
    }
}

template <bool kEightBit>
void FilterRowsLong(const uint16_t* first, size_t stride, const uint16_t* weights, size_t taps,
                    size_t width, uint32_t* acc, uint16_t* out) {
    using D = Depth<kEightBit>;
    const uint32_t w0 = weights[0];
    for (size_t x = 0; x < width; ++x) acc[x] = w0 * first[x];
    for (size_t k = 1; k < taps; ++k) {
        const uint16_t* samples = first + k * stride;
        const uint32_t w = weights[k];
        for (size_t x = 0; x < width; ++x) acc[x] += w * samples[x];
    }
    for (size_t x = 0; x < width; ++x) out[x] = D::FromRowSum(acc[x]);
}

#if defined(__SSE2__)
// The 32-bit Windows build cannot rely on a 16-byte aligned stack where the host's thread
// enters, and SSE registers may be spilled to it.
#if defined(__i386__)
#define SCALER_REALIGNS_STACK __attribute__((force_align_arg_pointer))
#else
#define SCALER_REALIGNS_STACK
#endif

// pmaddwd multiplies signed 16-bit lanes, so every sample goes in moved down by 32768. A
// sample's weights sum to kWeightOne, so its sum comes out lower by exactly kSignedBias, and
// the sums, hence the results, are the scalar filters' to the bit.
constexpr uint32_t kSignedBias = 32768u * kWeightOne;

inline __m128i SignedSamples(__m128i samples) {
    return _mm_xor_si128(samples, _mm_set1_epi16(int16_t(0x8000)));
}

// Eight biased sums of a row pass made into the values between the passes.
template <bool kEightBit>
__m128i RowValues(__m128i low, __m128i high) {
    if (kEightBit) {
        constexpr int shift = kWeightBits - kEightBitFractionBits;
        const __m128i round = _mm_set1_epi32(int32_t(kSignedBias + (1u << (shift - 1))));
        low = _mm_srli_epi32(_mm_add_epi32(low, round), shift);
        high = _mm_srli_epi32(_mm_add_epi32(high, round), shift);
        const __m128i packed = _mm_packs_epi32(low, high);  // saturates past 32767
        return _mm_min_epi16(packed, _mm_set1_epi16(int16_t(kEightBitCeiling)));
    }
    // The bias is 32768 << kWeightBits: shifted arithmetically the sums are the values less
    // 32768, which pack to signed lanes without saturating.
    const __m128i round = _mm_set1_epi32(int32_t(1u << (kWeightBits - 1)));
    low = _mm_srai_epi32(_mm_add_epi32(low, round), kWeightBits);
    high = _mm_srai_epi32(_mm_add_epi32(high, round), kWeightBits);
    return SignedSamples(_mm_packs_epi32(low, high));
}

// A long filter down the rows, eight columns at a time with their sums in registers: each
// source row is read once, two rows per multiply. An odd last row is paired with itself at
// weight zero.
template <bool kEightBit>
SCALER_REALIGNS_STACK void FilterRowsWide(const uint16_t* first, size_t stride,
                                          const uint16_t* weights, size_t taps, size_t width,
                                          uint16_t* out) {
    using D = Depth<kEightBit>;
    int32_t pairWeights[kWideRowsMostTaps / 2];
    const size_t pairs = (taps + 1) / 2;
    for (size_t p = 0; p < pairs; ++p) {
        const uint32_t second = 2 * p + 1 < taps ? weights[2 * p + 1] : 0;
        pairWeights[p] = int32_t(weights[2 * p] | (second << 16));
    }
    const size_t blocked = width - width % 8;
    for (size_t x = 0; x < blocked; x += 8) {
        __m128i low = _mm_setzero_si128();
        __m128i high = _mm_setzero_si128();
        const uint16_t* column = first + x;
        for (size_t p = 0; p < pairs; ++p, column += 2 * stride) {
            const __m128i a =
                SignedSamples(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column)));
            const __m128i b = 2 * p + 1 < taps
                                  ? SignedSamples(_mm_loadu_si128(
                                        reinterpret_cast<const __m128i*>(column + stride)))
                                  : a;
            const __m128i w = _mm_set1_epi32(pairWeights[p]);
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), RowValues<kEightBit>(low, high));
    }
    for (size_t x = blocked; x < width; ++x) {
        uint32_t sum = 0;
        for (size_t k = 0; k < taps; ++k) sum += uint32_t(weights[k]) * first[k * stride + x];
        out[x] = D::FromRowSum(sum);
    }
}
#endif

template <bool kEightBit>
void FilterRows(const SourcePlane& source, const AxisPlan& rows, size_t row,
                const AxisPlan& columns, std::vector<uint32_t>& sums, std::vector<uint16_t>& line) {
    const size_t width = size_t(columns.sourceCount);
    const size_t stride = size_t(source.width);
    const uint16_t* first = source.samples + size_t(rows.start[row]) * stride + columns.sourceFirst;
    const uint16_t* weights = rows.weights.data() + row * size_t(rows.taps);
    uint16_t* out = line.data();
    const size_t taps = rows.counts[row];
#if defined(__SSE2__)
    if (taps > 1 && taps <= kWideRowsMostTaps)
        return FilterRowsWide<kEightBit>(first, stride, weights, taps, width, out);
#endif
    switch (taps) {
        case 1:
            return FilterRowsFixed<kEightBit, 1>(first, stride, weights, width, out);
        case 2:
            return FilterRowsFixed<kEightBit, 2>(first, stride, weights, width, out);
        case 3:
            return FilterRowsFixed<kEightBit, 3>(first, stride, weights, width, out);
        case 4:
            return FilterRowsFixed<kEightBit, 4>(first, stride, weights, width, out);
        default:
            return FilterRowsLong<kEightBit>(first, stride, weights, taps, width, sums.data(), out);
    }
}

// Then across: each destination sample from `taps` values of the line, rounded to 8 bits.
// kTaps of 0 takes the count from the plan. Everything is read through locals: the byte
// stores could otherwise alias the plan and force it to be reloaded for every sample.
template <bool kEightBit, int kTaps>
void FilterColumns(const AxisPlan& columns, const std::vector<uint16_t>& line, uint8_t* out,
                   ptrdiff_t step) {
    using D = Depth<kEightBit>;
    const uint16_t* const values = line.data() - columns.sourceFirst;
    const int32_t* const start = columns.start.data();
    const size_t count = columns.start.size();
    const size_t taps = kTaps ? size_t(kTaps) : size_t(columns.taps);
    const uint16_t* weights = columns.weights.data();
    for (size_t i = 0; i < count; ++i, weights += taps) {
        const uint16_t* v = values + start[i];
        uint32_t sum = 0;
        for (size_t k = 0; k < taps; ++k) sum += uint32_t(weights[k]) * v[k];
        out[ptrdiff_t(i) * step] = D::FromColumnSum(sum);
    }
}

#if defined(__SSE2__)
// Filters across: each destination sample's weights padded with zeros to four or to whole
// groups of eight, the line's values biased as down the rows.
// Filters of up to four taps take four weights per sample, two samples to a multiply.
struct WideColumnWeights {
    size_t groups = 0;             // of eight weights per sample; 0 for four weights
    std::vector<int16_t> weights;  // `Lanes()` per destination sample
    size_t Lanes() const { return groups ? 8 * groups : 4; }
};

WideColumnWeights MakeWideColumnWeights(const AxisPlan& columns) {
    WideColumnWeights wide;
    const size_t taps = size_t(columns.taps);
    wide.groups = taps <= 4 ? 0 : (taps + 7) / 8;
    const size_t count = columns.start.size();
    const size_t lanes = wide.Lanes();
    wide.weights.assign(count * lanes, 0);
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < taps; ++k)
            wide.weights[i * lanes + k] = int16_t(columns.weights[i * taps + k]);
    return wide;
}

// Four destination samples at once, each from the four values at its start.
template <bool kEightBit>
SCALER_REALIGNS_STACK void FilterColumnsQuad(const AxisPlan& columns, const WideColumnWeights& wide,
                                             const std::vector<uint16_t>& line, uint8_t* out,
                                             ptrdiff_t step) {
    using D = Depth<kEightBit>;
    const uint16_t* const values = line.data() - columns.sourceFirst;
    const int32_t* const start = columns.start.data();
    const size_t count = columns.start.size();
    const int16_t* const weights = wide.weights.data();
    const auto four = [&](size_t i) {
        const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + start[i]));
        const __m128i second =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + start[i + 1]));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 4 * i));
        return _mm_castsi128_ps(
            _mm_madd_epi16(SignedSamples(_mm_unpacklo_epi64(first, second)), w));
    };
    const size_t blocked = count - count % 4;
    for (size_t i = 0; i < blocked; i += 4) {
        const __m128 low = four(i);
        const __m128 high = four(i + 2);
        const __m128i sums =
            _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))),
                          _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))));
        int32_t biased[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(biased), sums);
        for (size_t k = 0; k < 4; ++k)
            out[ptrdiff_t(i + k) * step] = D::FromColumnSum(uint32_t(biased[k]) + kSignedBias);
    }
    for (size_t i = blocked; i < count; ++i) {
        uint32_t sum = 0;
        for (size_t k = 0; k < 4; ++k) sum += uint32_t(weights[4 * i + k]) * values[start[i] + k];
        out[ptrdiff_t(i) * step] = D::FromColumnSum(sum);
    }
}

template <bool kEightBit>
SCALER_REALIGNS_STACK void FilterColumnsWide(const AxisPlan& columns, const WideColumnWeights& wide,
                                             const std::vector<uint16_t>& line, uint8_t* out,
                                             ptrdiff_t step) {
    using D = Depth<kEightBit>;
    const uint16_t* const values = line.data() - columns.sourceFirst;
    const int32_t* const start = columns.start.data();
    const size_t count = columns.start.size();
    const size_t groups = wide.groups;
    const int16_t* weights = wide.weights.data();
    for (size_t i = 0; i < count; ++i) {
        const uint16_t* v = values + start[i];
        __m128i sums = _mm_setzero_si128();
        for (size_t g = 0; g < groups; ++g, v += 8, weights += 8) {
            const __m128i samples =
                SignedSamples(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights));
            sums = _mm_add_epi32(sums, _mm_madd_epi16(samples, w));
        }
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
        const uint32_t sum = uint32_t(_mm_cvtsi128_si32(sums)) + kSignedBias;
        out[ptrdiff_t(i) * step] = D::FromColumnSum(sum);
    }
}
#endif

// A one-to-one row (equal widths, nothing clamped): a plain conversion.
template <bool kEightBit>
void CopyColumns(const AxisPlan& columns, const std::vector<uint16_t>& line, uint8_t* out,
                 ptrdiff_t step) {
    using D = Depth<kEightBit>;
    const uint16_t* const values = line.data();
    const size_t count = columns.start.size();
    for (size_t i = 0; i < count; ++i)
        out[ptrdiff_t(i) * step] = D::FromColumnSum(uint32_t(values[i]) << kWeightBits);
}

bool IsOneToOne(const AxisPlan& axis) {
    if (axis.taps != 1) return false;
    for (size_t i = 0; i < axis.start.size(); ++i)
        if (axis.start[i] != axis.sourceFirst + int32_t(i)) return false;
    return true;
}

using ColumnFilter = void (*)(const AxisPlan&, const std::vector<uint16_t>&, uint8_t*, ptrdiff_t);

template <bool kEightBit>
ColumnFilter ChooseColumnFilter(const AxisPlan& columns) {
    if (IsOneToOne(columns)) return CopyColumns<kEightBit>;
    switch (columns.taps) {
        case 1:
            return FilterColumns<kEightBit, 1>;
        case 2:
            return FilterColumns<kEightBit, 2>;
        case 3:
            return FilterColumns<kEightBit, 3>;
        case 4:
            return FilterColumns<kEightBit, 4>;
        case 5:
            return FilterColumns<kEightBit, 5>;
        case 6:
            return FilterColumns<kEightBit, 6>;
        default:
            return FilterColumns<kEightBit, 0>;
    }
}

template <bool kEightBit>
void RunPlan(const ScalePlan& plan, const SourcePlane& source, const PixelRect& write,
             const TargetPlane& target) {
    const size_t width = size_t(plan.columns.sourceCount);
    std::vector<uint32_t> sums(width);
    // Room for the zero-weighted taps past the last column read, in whole groups of eight.
    std::vector<uint16_t> line(width + size_t(plan.columns.taps) + 8);
    const ColumnFilter filterColumns = ChooseColumnFilter<kEightBit>(plan.columns);
#if defined(__SSE2__)
    const bool wideColumns = plan.columns.taps > kScalarColumnsMostTaps;
    const WideColumnWeights wide =
        wideColumns ? MakeWideColumnWeights(plan.columns) : WideColumnWeights{};
#endif
    const int64_t x = int64_t(plan.written.left) - write.left;
    const size_t rows = plan.rows.start.size();
    for (size_t r = 0; r < rows; ++r) {
        const int64_t y = int64_t(plan.written.top) + int64_t(r) - write.top;
        uint8_t* out = target.origin + ptrdiff_t(y * target.rowStride + x * target.columnStride);
        FilterRows<kEightBit>(source, plan.rows, r, plan.columns, sums, line);
#if defined(__SSE2__)
        if (wideColumns) {
            if (wide.groups == 0)
                FilterColumnsQuad<kEightBit>(plan.columns, wide, line, out, target.columnStride);
            else
                FilterColumnsWide<kEightBit>(plan.columns, wide, line, out, target.columnStride);
            continue;
        }
#endif
        filterColumns(plan.columns, line, out, target.columnStride);
    }
}

}  // namespace

bool IsEmptyRect(const PixelRect& rect) {
    return rect.bottom <= rect.top || rect.right <= rect.left;
}

PixelRect WrittenRect(const ScaleRequest& request) {
    const PixelRect& d = request.destination;
    const PixelRect& w = request.write;
    const PixelRect both{std::max(d.top, w.top), std::max(d.left, w.left),
                         std::min(d.bottom, w.bottom), std::min(d.right, w.right)};
    if (IsEmptyRect(d) || IsEmptyRect(w) || IsEmptyRect(both)) return PixelRect{};
    return both;
}

ScaleStatus CheckRequest(const SourcePlane& source, const ScaleRequest& request) {
    if (source.samples == nullptr || source.width <= 0 || source.height <= 0 ||
        (source.bitsPerSample != 8 && source.bitsPerSample != 16))
        return ScaleStatus::kBadSource;
    if (IsEmptyRect(WrittenRect(request))) return ScaleStatus::kDone;
    if (IsEmptyRect(request.source)) return ScaleStatus::kEmptySource;
    return ScaleStatus::kDone;
}

uint8_t RoundSixteenToEight(uint32_t sample) {
    return SixteenToEightTable()[std::min<uint32_t>(sample, 65535)];
}

ScalePlan MakeScalePlan(const ScaleRequest& request, int32_t documentWidth,
                        int32_t documentHeight) {
    const PixelRect& s = request.source;
    const PixelRect& d = request.destination;
    ScalePlan plan;
    plan.written = WrittenRect(request);
    plan.columns = MakeAxisPlan({s.left, s.right, d.left, d.right, documentWidth},
                                request.resampling, plan.written.left, plan.written.right);
    plan.rows = MakeAxisPlan({s.top, s.bottom, d.top, d.bottom, documentHeight}, request.resampling,
                             plan.written.top, plan.written.bottom);
    return plan;
}

std::shared_ptr<const ScalePlan> ScalePlanCache::Find(const ScaleRequest& request,
                                                      int32_t documentWidth,
                                                      int32_t documentHeight) {
    const PixelRect written = WrittenRect(request);
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (SameRect(it->request.source, request.source) &&
            SameRect(it->request.destination, request.destination) &&
            SameRect(it->plan->written, written) && it->request.resampling == request.resampling &&
            it->documentWidth == documentWidth && it->documentHeight == documentHeight) {
            std::rotate(it, it + 1, entries_.end());
            return entries_.back().plan;
        }
    }
    auto plan =
        std::make_shared<const ScalePlan>(MakeScalePlan(request, documentWidth, documentHeight));
    if (entries_.size() == kCapacity) entries_.erase(entries_.begin());
    entries_.push_back({request, documentWidth, documentHeight, plan});
    return plan;
}

ScaleStatus ScalePlane(const SourcePlane& source, const ScaleRequest& request,
                       const TargetPlane& target, ScalePlanCache& cache, PixelRect* written) {
    if (written) *written = PixelRect{};
    const ScaleStatus status = CheckRequest(source, request);
    const PixelRect fill = WrittenRect(request);
    if (status != ScaleStatus::kDone || IsEmptyRect(fill)) return status;
    const auto plan = cache.Find(request, source.width, source.height);
    if (source.bitsPerSample == 8) {
        RunPlan<true>(*plan, source, request.write, target);
    } else {
        RunPlan<false>(*plan, source, request.write, target);
    }
    if (written) *written = fill;
    return ScaleStatus::kDone;
}

}  // namespace stand_in
