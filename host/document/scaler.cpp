#include "host/document/scaler.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace stand_in {

namespace {

// Weights are 2.14 fixed point; each destination sample's weights sum to exactly kWeightOne.
constexpr int kWeightBits = 14;
constexpr uint32_t kWeightOne = 1u << kWeightBits;

const std::array<uint8_t, 65536>& SixteenToEightTable() {
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> values{};
        for (uint32_t v = 0; v < values.size(); ++v) values[v] = uint8_t((2 * v + 257) / 514);
        return values;
    }();
    return table;
}

// A filter of up to this many taps is short: its samples get this many weight places each,
// which the SSE2 pass across reads as one group.
constexpr size_t kShortTaps = 4;

// One axis of the filter, for the destination samples written: each one's first source index
// and its weights, `taps` places per sample of which its own `counts` entry are used.
struct AxisFilter {
    int32_t sourceFirst = 0;  // the lowest source index any sample reads
    int32_t sourceCount = 0;  // the source indices read, from sourceFirst on
    size_t longest = 0;       // the most weights any sample has
    size_t taps = 0;          // kShortTaps for a short filter, else `longest`
    std::vector<int32_t> start;
    std::vector<uint16_t> counts;
    std::vector<uint16_t> weights;

    const uint16_t* WeightsOf(size_t sample) const { return weights.data() + sample * taps; }
};

// std::lround for a value that is never negative: the floor and whether the fraction reaches a
// half, which the 32-bit build computes inline, where std::lround is a library call. The
// fraction x - floor(x) is exact.
uint32_t RoundHalfUp(double x) {
    const double below = std::floor(x);
    return uint32_t(int32_t(below)) + (x - below >= 0.5 ? 1u : 0u);
}

// Cumulative rounding keeps the weights summing to exactly kWeightOne, so a uniform area stays
// uniform and a one-to-one copy stays exact. Zero weights at either end are dropped; returns
// how many were dropped at the front.
int32_t QuantizeWeights(const std::vector<double>& weights, std::vector<uint16_t>& quantized) {
    quantized.clear();
    double cumulative = 0.0;
    uint32_t previous = 0;
    for (size_t k = 0; k < weights.size(); ++k) {
        cumulative += weights[k];
        uint32_t reached = k + 1 == weights.size()
                               ? kWeightOne
                               : RoundHalfUp(std::min(cumulative, 1.0) * kWeightOne);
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

// The samples' own weights are gathered one after another and then spread to `taps` places
// each; a few vectors reused for every sample, since allocations are slow on some hosts.
AxisFilter MakeAxisFilter(const AxisMapping& axis, Resampling resampling, int32_t writtenBegin,
                          int32_t writtenEnd) {
    const size_t count = size_t(int64_t(writtenEnd) - writtenBegin);
    AxisFilter filter;
    filter.start.resize(count);
    filter.counts.resize(count);
    std::vector<double> weights;
    std::vector<uint16_t> quantized;
    std::vector<uint16_t> gathered;
    int32_t lowest = std::numeric_limits<int32_t>::max();
    int32_t highest = std::numeric_limits<int32_t>::min();
    for (size_t i = 0; i < count; ++i) {
        int32_t first = 0;
        AxisContributions(axis, resampling, int64_t(writtenBegin) + int64_t(i), &first, weights);
        filter.start[i] = first + QuantizeWeights(weights, quantized);
        filter.counts[i] = uint16_t(quantized.size());
        filter.longest = std::max(filter.longest, quantized.size());
        gathered.insert(gathered.end(), quantized.begin(), quantized.end());
        lowest = std::min(lowest, filter.start[i]);
        highest = std::max(highest, filter.start[i] + int32_t(quantized.size()) - 1);
    }
    filter.taps = std::max(filter.longest, kShortTaps);
    filter.weights.assign(count * filter.taps, 0);
    auto from = gathered.begin();
    for (size_t i = 0; i < count; from += filter.counts[i], ++i)
        std::copy(from, from + filter.counts[i],
                  filter.weights.begin() + ptrdiff_t(i * filter.taps));
    filter.sourceFirst = lowest;
    filter.sourceCount = highest - lowest + 1;
    return filter;
}

// Between the two passes a line holds 16-bit values: 8-bit samples with seven fraction bits
// (255 << 7 fits), 16-bit samples as they are.
struct Depth {
    bool eightBit;
    int lineShift;         // from a sum of weighted samples to a line value
    uint32_t lineCeiling;  // the largest line value

    uint16_t LineValue(uint32_t sum) const {
        return uint16_t(std::min((sum + (1u << (lineShift - 1))) >> lineShift, lineCeiling));
    }
};

constexpr int kEightBitFractionBits = 7;
constexpr Depth kEightBitDepth{true, kWeightBits - kEightBitFractionBits,
                               255u << kEightBitFractionBits};
constexpr Depth kSixteenBitDepth{false, kWeightBits, 65535u};

// Down the rows: destination row `row` as the weighted sum of its source rows, over the
// columns the pass across reads, into `line`. A short filter of kTaps rows sums each column
// in a register; a longer one (kTaps 0) adds up into `sums` one source row at a time. Both
// loops run over the columns, which the compiler vectorises; the line is written through a
// pointer declared not to alias the document, which it never does, so that no check is
// needed for that.
template <size_t kTaps>
void FilterDown(const SourcePlane& source, const AxisFilter& rows, size_t row,
                const AxisFilter& columns, const Depth& depth, std::vector<uint32_t>& sums,
                std::vector<uint16_t>& line) {
    const size_t width = sums.size();  // the line's room past it stays zero
    const size_t stride = size_t(source.width);
    const uint16_t* first = source.samples + size_t(rows.start[row]) * stride + columns.sourceFirst;
    const uint16_t* weights = rows.WeightsOf(row);
    uint16_t* __restrict out = line.data();
    if constexpr (kTaps == 1) {
        // The one weight is kWeightOne: the samples are only moved into the line's fixed point.
        const int shift = kWeightBits - depth.lineShift;
        const uint16_t ceiling = uint16_t(depth.lineCeiling >> shift);
        for (size_t x = 0; x < width; ++x) out[x] = uint16_t(std::min(first[x], ceiling) << shift);
        return;
    }
    if constexpr (kTaps > 1) {
        // As 16-bit locals the weights let the compiler use 16 x 16-bit vector multiplies.
        uint16_t w[kTaps];
        std::copy(weights, weights + kTaps, w);
        for (size_t x = 0; x < width; ++x) {
            uint32_t sum = 0;
            for (size_t k = 0; k < kTaps; ++k) sum += uint32_t(w[k]) * first[k * stride + x];
            out[x] = depth.LineValue(sum);
        }
        return;
    }
    std::fill(sums.begin(), sums.end(), 0u);
    for (size_t k = 0; k < rows.counts[row]; ++k) {
        const uint16_t weight = weights[k];
        const uint16_t* samples = first + k * stride;
        for (size_t x = 0; x < width; ++x) sums[x] += uint32_t(weight) * samples[x];
    }
    for (size_t x = 0; x < width; ++x) out[x] = depth.LineValue(sums[x]);
}

// Moves 16-bit values down by 0x8000 (and back), so that every one fits pmaddwd's signed lanes.
__m128i Signed(__m128i values) { return _mm_xor_si128(values, _mm_set1_epi16(int16_t(0x8000))); }

__m128i Load8(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The SSE2 pass down's step: eight columns, one register of 16-bit values.
constexpr int32_t kDownBlock = 8;

// Two weights in every 32-bit lane, the first low: what pmaddwd multiplies a pair of rows by.
__m128i PairWeights(uint16_t first, uint16_t second) {
    return _mm_set1_epi32(int32_t(first | uint32_t(second) << 16));
}

// Down the rows for a filter of two to four rows with SSE2, to the bit what FilterDown gives,
// kDownBlock columns at a time. The rows are taken in pairs, their values interleaved, so that
// one pmaddwd against the pair's two weights gives each column's two products summed. A
// filter of three or four rows takes a second pair; a row past the filter's own is its first
// row again at a weight of zero (the places past a row's own weights are zero), so that no row
// outside the document is read. Every sample is moved down by 0x8000 first, which takes
// 0x8000 << 14 off every sum, since the weights sum to 1 << 14; the biased sums lie within
// +-2^29. After the shift to a line value that is 0x8000 << (14 - lineShift), a whole number,
// so the rounding is unchanged: 8-bit lines get it added back and are limited to 255 << 7
// (packing saturates at 32767 first), while 16-bit lines are exactly 0x8000 low, which packs
// without saturating and is put back as the top bit. The last block may overlap the one
// before, whose columns are only written again; the caller keeps lines narrower than a block
// on the portable loop.
template <bool kEightBit>
void FilterDownSse2(const SourcePlane& source, const AxisFilter& rows, size_t row,
                    const AxisFilter& columns, std::vector<uint16_t>& line) {
    constexpr size_t kBlock = kDownBlock;
    constexpr int kShift = kEightBit ? kEightBitDepth.lineShift : kSixteenBitDepth.lineShift;
    const size_t width = size_t(columns.sourceCount);
    const size_t stride = size_t(source.width);
    const size_t count = rows.counts[row];
    const uint16_t* const weights = rows.WeightsOf(row);
    const uint16_t* const row0 =
        source.samples + size_t(rows.start[row]) * stride + columns.sourceFirst;
    const uint16_t* const row1 = row0 + stride;
    const uint16_t* const row2 = count > 2 ? row0 + 2 * stride : row0;
    const uint16_t* const row3 = count > 3 ? row0 + 3 * stride : row0;
    const bool secondPair = count > 2;
    const __m128i weights01 = PairWeights(weights[0], weights[1]);
    const __m128i weights23 = PairWeights(weights[2], weights[3]);
    uint16_t* const out = line.data();
    const auto block = [&](size_t x) {
        const __m128i a = Signed(Load8(row0 + x));
        const __m128i b = Signed(Load8(row1 + x));
        __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights01);
        __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights01);
        if (secondPair) {
            const __m128i c = Signed(Load8(row2 + x));
            const __m128i d = Signed(Load8(row3 + x));
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(c, d), weights23));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(c, d), weights23));
        }
        const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
        low = _mm_srai_epi32(_mm_add_epi32(low, round), kShift);
        high = _mm_srai_epi32(_mm_add_epi32(high, round), kShift);
        __m128i values;
        if constexpr (kEightBit) {
            const __m128i bias = _mm_set1_epi32(0x8000 << (kWeightBits - kShift));
            const __m128i ceiling = _mm_set1_epi16(int16_t(kEightBitDepth.lineCeiling));
            values = _mm_min_epi16(
                _mm_packs_epi32(_mm_add_epi32(low, bias), _mm_add_epi32(high, bias)), ceiling);
        } else {
            values = Signed(_mm_packs_epi32(low, high));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), values);
    };
    size_t x = 0;
    for (; x + kBlock <= width; x += kBlock) block(x);
    if (x < width) block(width - kBlock);
}

// The one place a pass down is chosen: the SSE2 loop when asked for, for a filter of two to
// four rows over a line of a block or more, else the portable loop by the length of the row's own
// filter. Reading no further than its own rows keeps the reads inside the document.
void FilterDownRow(const SourcePlane& source, const AxisFilter& rows, size_t row,
                   const AxisFilter& columns, const Depth& depth, std::vector<uint32_t>& sums,
                   std::vector<uint16_t>& line, ScaleLoops loops) {
    if (loops == ScaleLoops::kSse2 && rows.counts[row] >= 2 && rows.counts[row] <= kShortTaps &&
        columns.sourceCount >= kDownBlock)
        return depth.eightBit ? FilterDownSse2<true>(source, rows, row, columns, line)
                              : FilterDownSse2<false>(source, rows, row, columns, line);
    switch (rows.counts[row]) {
        case 1:
            return FilterDown<1>(source, rows, row, columns, depth, sums, line);
        case 2:
            return FilterDown<2>(source, rows, row, columns, depth, sums, line);
        case 3:
            return FilterDown<3>(source, rows, row, columns, depth, sums, line);
        case 4:
            return FilterDown<4>(source, rows, row, columns, depth, sums, line);
        default:
            return FilterDown<0>(source, rows, row, columns, depth, sums, line);
    }
}

// A destination sample from its weighted sum of line values, rounded to 8 bits.
template <bool kEightBit>
uint8_t AcrossSample(uint32_t sum, const uint8_t* sixteenToEight) {
    constexpr int kEightBitShift = kWeightBits + kEightBitFractionBits;
    return kEightBit ? uint8_t((sum + (1u << (kEightBitShift - 1))) >> kEightBitShift)
                     : sixteenToEight[(sum + (kWeightOne >> 1)) >> kWeightBits];
}

// The weighted sum of `taps` line values from `v`.
template <size_t kTaps>
uint32_t WeightedSum(const uint16_t* weights, const uint16_t* v, size_t taps) {
    uint32_t sum = 0;
    for (size_t k = 0; k < (kTaps ? kTaps : taps); ++k) sum += uint32_t(weights[k]) * v[k];
    return sum;
}

// Across: each destination sample as the weighted sum of the line values from its start,
// the samples `step` bytes apart. The weights past a sample's own are zero and the line has
// room for them, so every sum has the same length: kTaps when it is not 0, which lets the
// compiler unroll the sums of the short filters. Everything is read through locals: the byte
// stores could alias the filter's vectors and would make them be loaded again for every
// sample.
template <bool kEightBit, size_t kTaps>
void FilterAcross(const AxisFilter& columns, const std::vector<uint16_t>& line, uint8_t* out,
                  ptrdiff_t step) {
    const uint8_t* const sixteenToEight = SixteenToEightTable().data();
    const int32_t* const start = columns.start.data();
    const uint16_t* const values = line.data();
    const int32_t sourceFirst = columns.sourceFirst;
    const size_t taps = columns.taps;
    const size_t longest = columns.longest;
    const size_t samples = columns.start.size();
    const uint16_t* weights = columns.weights.data();
    for (size_t i = 0; i < samples; ++i, weights += taps, out += step) {
        const uint32_t sum =
            WeightedSum<kTaps>(weights, values + (start[i] - sourceFirst), longest);
        *out = AcrossSample<kEightBit>(sum, sixteenToEight);
    }
}

// Across for a short filter with SSE2, to the bit what FilterAcross gives: the same sums and
// the same rounding, four samples at a time. Each sample's four line values are loaded from
// its own start, two samples to a register, against their eight weights; one pmaddwd gives
// each sample's two pair sums, and adding the pairs gives its sum. pmaddwd multiplies signed
// 16-bit values: the weights (at most 16384) and 8-bit lines (at most 255 << 7) fit as they
// are, while 16-bit lines are moved down by 0x8000 first. That takes 0x8000 times the
// weights' sum, 0x8000 << 14, off every sum, and it is added back: the biased sums lie
// within +-2^29, the real ones below 2^30. The samples past the last group of four are
// summed one by one.
template <bool kEightBit>
void FilterAcrossSse2(const AxisFilter& columns, const std::vector<uint16_t>& line, uint8_t* out,
                      ptrdiff_t step) {
    constexpr uint32_t kBias = 0x8000u << kWeightBits;
    const uint8_t* const sixteenToEight = SixteenToEightTable().data();
    const int32_t* const start = columns.start.data();
    const uint16_t* const values = line.data();
    const int32_t sourceFirst = columns.sourceFirst;
    const size_t samples = columns.start.size();
    const uint16_t* const weights = columns.weights.data();
    const auto valuesOf = [&](size_t i) {
        const __m128i v =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + (start[i] - sourceFirst)));
        return kEightBit ? v : Signed(v);
    };
    // Lanes 0 and 1 hold sample i's pair sums, lanes 2 and 3 sample i + 1's.
    const auto pairSums = [&](size_t i) {
        const __m128i v = _mm_unpacklo_epi64(valuesOf(i), valuesOf(i + 1));
        const __m128i w =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i * kShortTaps));
        return _mm_castsi128_ps(_mm_madd_epi16(v, w));
    };
    size_t i = 0;
    for (; i + 4 <= samples; i += 4) {
        const __m128 low = pairSums(i);
        const __m128 high = pairSums(i + 2);
        __m128i sums =
            _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))),
                          _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))));
        if constexpr (!kEightBit) sums = _mm_add_epi32(sums, _mm_set1_epi32(int32_t(kBias)));
        alignas(16) uint32_t sum[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sum), sums);
        for (size_t k = 0; k < 4; ++k)
            out[ptrdiff_t(i + k) * step] = AcrossSample<kEightBit>(sum[k], sixteenToEight);
    }
    for (; i < samples; ++i) {
        const uint32_t sum = WeightedSum<kShortTaps>(weights + i * kShortTaps,
                                                     values + (start[i] - sourceFirst), kShortTaps);
        out[ptrdiff_t(i) * step] = AcrossSample<kEightBit>(sum, sixteenToEight);
    }
}

// A line read one to one (equal widths, nothing clamped) is only converted to 8 bits.
template <bool kEightBit>
void CopyAcross(const AxisFilter& columns, const std::vector<uint16_t>& line, uint8_t* out,
                ptrdiff_t step) {
    const uint8_t* const sixteenToEight = SixteenToEightTable().data();
    const uint16_t* const values = line.data();
    const size_t samples = columns.start.size();
    for (size_t i = 0; i < samples; ++i)
        out[ptrdiff_t(i) * step] =
            kEightBit ? uint8_t((values[i] + (1u << (kEightBitFractionBits - 1))) >>
                                kEightBitFractionBits)
                      : sixteenToEight[values[i]];
}

bool IsOneToOne(const AxisFilter& axis) {
    for (size_t i = 0; i < axis.start.size(); ++i)
        if (axis.counts[i] != 1 || axis.start[i] != axis.sourceFirst + int32_t(i)) return false;
    return true;
}

using AcrossFilter = void (*)(const AxisFilter&, const std::vector<uint16_t>&, uint8_t*, ptrdiff_t);

// The one place a pass across is chosen: a copy for a line read one to one, the SSE2 loop
// for a short filter when asked for, else the portable loop unrolled for the filter's length.
template <bool kEightBit>
AcrossFilter ChooseAcrossFilter(const AxisFilter& columns, ScaleLoops loops) {
    if (IsOneToOne(columns)) return CopyAcross<kEightBit>;
    if (loops == ScaleLoops::kSse2 && columns.longest <= kShortTaps)
        return FilterAcrossSse2<kEightBit>;
    switch (columns.longest) {
        case 1:
            return FilterAcross<kEightBit, 1>;
        case 2:
            return FilterAcross<kEightBit, 2>;
        case 3:
            return FilterAcross<kEightBit, 3>;
        case 4:
            return FilterAcross<kEightBit, 4>;
        default:
            return FilterAcross<kEightBit, 0>;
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

processor::Variants<ScaleLoops> RunnableScaleLoops() {
    static const processor::Variants<ScaleLoops> runnable = processor::RunnableOf(kScaleLoops);
    return runnable;
}

ScaleStatus ScalePlane(const SourcePlane& source, const ScaleRequest& request,
                       const TargetPlane& target, PixelRect* written) {
    return ScalePlaneWith(RunnableScaleLoops().fastest(), source, request, target, written);
}

ScaleStatus ScalePlaneWith(ScaleLoops loops, const SourcePlane& source, const ScaleRequest& request,
                           const TargetPlane& target, PixelRect* written) {
    if (written) *written = PixelRect{};
    const ScaleStatus status = CheckRequest(source, request);
    const PixelRect fill = WrittenRect(request);
    if (status != ScaleStatus::kDone || IsEmptyRect(fill)) return status;

    const PixelRect& s = request.source;
    const PixelRect& d = request.destination;
    const AxisFilter columns = MakeAxisFilter({s.left, s.right, d.left, d.right, source.width},
                                              request.resampling, fill.left, fill.right);
    const AxisFilter rows = MakeAxisFilter({s.top, s.bottom, d.top, d.bottom, source.height},
                                           request.resampling, fill.top, fill.bottom);
    const Depth& depth = source.bitsPerSample == 8 ? kEightBitDepth : kSixteenBitDepth;
    std::vector<uint32_t> sums(size_t(columns.sourceCount));
    std::vector<uint16_t> line(size_t(columns.sourceCount) + columns.taps);
    const AcrossFilter filterAcross = depth.eightBit ? ChooseAcrossFilter<true>(columns, loops)
                                                     : ChooseAcrossFilter<false>(columns, loops);
    const int64_t x = int64_t(fill.left) - request.write.left;
    for (size_t r = 0; r < rows.start.size(); ++r) {
        const int64_t y = int64_t(fill.top) + int64_t(r) - request.write.top;
        FilterDownRow(source, rows, r, columns, depth, sums, line, loops);
        filterAcross(columns, line,
                     target.origin + ptrdiff_t(y * target.rowStride + x * target.columnStride),
                     target.columnStride);
    }
    if (written) *written = fill;
    return ScaleStatus::kDone;
}

}  // namespace stand_in
