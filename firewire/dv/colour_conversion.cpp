#include "firewire/dv/colour_conversion.h"

#include <immintrin.h>

#include <cstring>

namespace dv25 {
namespace {

constexpr int32_t WeightedSum(int32_t red, int32_t green, int32_t blue, int32_t r, int32_t g,
                              int32_t b) {
    return red * r + green * g + blue * b;
}

struct ColourSum {
    int32_t r = 0, g = 0, b = 0;
};

void AddPixels(const uint8_t* bgr, int count, ColourSum& sum) {
    for (int i = 0; i < count; ++i, bgr += 3) {
        sum.r += bgr[2];
        sum.g += bgr[1];
        sum.b += bgr[0];
    }
}

void ChromaOfSum(const ColourSum& sum, float& cr, float& cb) {
    cr = float(SampleOf(kCrQuotient,
                        WeightedSum(kCrRed, kCrGreen, kCrBlue, sum.r, sum.g, sum.b) + kCrBias));
    cb = float(SampleOf(kCbQuotient,
                        WeightedSum(kCbRed, kCbGreen, kCbBlue, sum.r, sum.g, sum.b) + kCbBias));
}

// Y' of eight pixels (24 bytes, and no more, are read).
void LumaOfEightPortable(const uint8_t* bgr, float* out) {
    for (int i = 0; i < 8; ++i, bgr += 3) {
        out[i] = float(SampleOf(
            kLumaQuotient, WeightedSum(kLumaRed, kLumaGreen, kLumaBlue, bgr[2], bgr[1], bgr[0])));
    }
}

void LumaAndChromaOfSixteenPortable(const uint8_t* bgr, float* firstLuma, float* secondLuma,
                                    float* cr, float* cb) {
    LumaOfEightPortable(bgr, firstLuma);
    LumaOfEightPortable(bgr + 24, secondLuma);
    for (int i = 0; i < 4; ++i, bgr += kPixelsPerChromaSample * 3) {
        ColourSum sum;
        AddPixels(bgr, kPixelsPerChromaSample, sum);
        ChromaOfSum(sum, cr[i], cb[i]);
    }
}

void LumaAndChromaOfLinePairPortable(const uint8_t* upper, const uint8_t* lower,
                                     float* const (&luma)[4], float* cr, float* cb) {
    LumaOfEightPortable(upper, luma[0]);
    LumaOfEightPortable(upper + 24, luma[1]);
    LumaOfEightPortable(lower, luma[2]);
    LumaOfEightPortable(lower + 24, luma[3]);
    for (int i = 0; i < 8; ++i, upper += 6, lower += 6) {
        ColourSum sum;
        AddPixels(upper, 2, sum);
        AddPixels(lower, 2, sum);
        ChromaOfSum(sum, cr[i], cb[i]);
    }
}

// The vector converters divide by multiplying: (scale x + offset) x multiplier, shifted right
// by kProductShift, is the quotient for every x up to `largest`. Both factors fit 32 bits, for
// the unsigned 32 x 32 -> 64-bit multiply, and the scale goes into the 16-bit factors of the
// weighted sums.
constexpr int kProductShift = 44;
constexpr int64_t kProductUnit = int64_t(1) << kProductShift;

struct MultiplyShift {
    int32_t scale;
    int64_t offset, multiplier;  // each rounded up
};

constexpr MultiplyShift MultiplyShiftOf(const SampleQuotient& q, int32_t scale) {
    return {scale, (scale * q.addend + q.numerator - 1) / q.numerator,
            (q.numerator * kProductUnit + q.denominator * scale - 1) / (q.denominator * scale)};
}

// The offset rounded up adds r / scale units of the numerator and the multiplier rounded up
// adds (scale x + offset) e / (scale 2^shift), with r and e below. While their sum stays under
// one unit, the product cannot reach the next multiple of the denominator, so its quotient is
// the exact one.
constexpr bool IsExact(const SampleQuotient& q, const MultiplyShift& m) {
    const int64_t r = q.numerator * m.offset - m.scale * q.addend;
    const int64_t e = m.multiplier * q.denominator * m.scale - q.numerator * kProductUnit;
    const int64_t top = m.scale * q.largest + m.offset;
    return r >= 0 && e >= 0 && r * kProductUnit + top * e < m.scale * kProductUnit &&
           top < (int64_t(1) << 32) && m.multiplier < (int64_t(1) << 32);
}

constexpr bool FitsFactors(int32_t scale, int32_t r, int32_t g, int32_t b) {
    auto fits = [scale](int32_t f) { return scale * f >= -32768 && scale * f <= 32767; };
    return fits(r) && fits(g) && fits(b);
}

constexpr MultiplyShift kLumaDivision = MultiplyShiftOf(kLumaQuotient, 5);
constexpr MultiplyShift kCbDivision = MultiplyShiftOf(kCbQuotient, 15);
constexpr MultiplyShift kCrDivision = MultiplyShiftOf(kCrQuotient, 18);
static_assert(IsExact(kLumaQuotient, kLumaDivision), "luma by multiplication");
static_assert(IsExact(kCbQuotient, kCbDivision), "Cb by multiplication");
static_assert(IsExact(kCrQuotient, kCrDivision), "Cr by multiplication");
static_assert(FitsFactors(kLumaDivision.scale, kLumaRed, kLumaGreen, kLumaBlue), "16 bits");
static_assert(FitsFactors(kCbDivision.scale, kCbRed, kCbGreen, kCbBlue), "16 bits");
static_assert(FitsFactors(kCrDivision.scale, kCrRed, kCrGreen, kCrBlue), "16 bits");

constexpr int16_t Factor(const MultiplyShift& m, int32_t f) { return int16_t(m.scale * f); }

// What is added to a scaled weighted sum before the multiply: the offset, and for the colour
// differences the scaled bias that makes the sum non-negative.
constexpr int32_t kLumaAddend = int32_t(kLumaDivision.offset);
constexpr int32_t kCbAddend = int32_t(kCbDivision.offset) + kCbDivision.scale * kCbBias;
constexpr int32_t kCrAddend = int32_t(kCrDivision.offset) + kCrDivision.scale * kCrBias;
constexpr float kSampleCentre = 112.0f;
static_assert(kLumaQuotient.centre == 112 && kCbQuotient.centre == 112 && kCrQuotient.centre == 112,
              "one centre for every sample");

// Pixel i of four in 32-bit lane i as 16-bit blue, green, red and a byte of the next pixel:
// pixels 0 and 1 in the low half, 2 and 3 in the high half.
struct Widened {
    __m128i low, high;
};

__m128i LoadLane(const uint8_t* bytes) {
    int32_t lane;
    std::memcpy(&lane, bytes, sizeof lane);
    return _mm_cvtsi32_si128(lane);
}

// The four pixels at `bgr`, each read as four bytes straight into its lane, which takes fewer
// shuffles than shifting them out of one load. The last four pixels of a run read their last
// lane from one byte before it, moved down, so that nothing past the run is read.
Widened WidenFour(const uint8_t* bgr, bool lastOfRun) {
    const __m128i last = lastOfRun ? _mm_srli_epi32(LoadLane(bgr + 8), 8) : LoadLane(bgr + 9);
    const __m128i p01 = _mm_unpacklo_epi32(LoadLane(bgr), LoadLane(bgr + 3));
    const __m128i p23 = _mm_unpacklo_epi32(LoadLane(bgr + 6), last);
    const __m128i words = _mm_unpacklo_epi64(p01, p23);
    const __m128i zero = _mm_setzero_si128();
    return {_mm_unpacklo_epi8(words, zero), _mm_unpackhi_epi8(words, zero)};
}

// Multiply-adds of two groups of (blue, green, red, other) with (cb, cg, cr, 0) give two
// dwords per group; each pair added, plus `addend`, lands in dwords 0 and 2.
__m128i PairSums(__m128i words, __m128i factors, int32_t addend) {
    const __m128i products = _mm_madd_epi16(words, factors);
    return _mm_add_epi32(_mm_add_epi32(products, _mm_srli_epi64(products, 32)),
                         _mm_set1_epi32(addend));
}

// The samples of four sums, the first two in dwords 0 and 2 of `low`, the others of `high`:
// each 64-bit product shifted so that its quotient lies in its upper dword.
__m128 SamplesOfSums(__m128i low, __m128i high, const MultiplyShift& m) {
    const __m128i multiplier = _mm_set1_epi32(int32_t(uint32_t(m.multiplier)));
    const __m128 first =
        _mm_castsi128_ps(_mm_srli_epi64(_mm_mul_epu32(low, multiplier), kProductShift - 32));
    const __m128 second =
        _mm_castsi128_ps(_mm_srli_epi64(_mm_mul_epu32(high, multiplier), kProductShift - 32));
    const __m128i quotients =
        _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_sub_ps(_mm_cvtepi32_ps(quotients), _mm_set1_ps(kSampleCentre));
}

__m128 LumaOfWidened(const Widened& w) {
    const MultiplyShift& m = kLumaDivision;
    const __m128i factors =
        _mm_setr_epi16(Factor(m, kLumaBlue), Factor(m, kLumaGreen), Factor(m, kLumaRed), 0,
                       Factor(m, kLumaBlue), Factor(m, kLumaGreen), Factor(m, kLumaRed), 0);
    return SamplesOfSums(PairSums(w.low, factors, kLumaAddend),
                         PairSums(w.high, factors, kLumaAddend), m);
}

// Four chroma samples from the sums of blue, green, red of their pixels, each in 16-bit
// lanes 0, 1, 2 of one vector (lane 3 is ignored).
void ChromaOfSums(const __m128i (&sums)[4], float* cr, float* cb) {
    const __m128i low = _mm_unpacklo_epi64(sums[0], sums[1]);
    const __m128i high = _mm_unpacklo_epi64(sums[2], sums[3]);
    auto convert = [&](const MultiplyShift& m, int32_t red, int32_t green, int32_t blue,
                       int32_t addend, float* out) {
        const __m128i factors =
            _mm_setr_epi16(Factor(m, blue), Factor(m, green), Factor(m, red), 0, Factor(m, blue),
                           Factor(m, green), Factor(m, red), 0);
        _mm_storeu_ps(
            out, SamplesOfSums(PairSums(low, factors, addend), PairSums(high, factors, addend), m));
    };
    convert(kCrDivision, kCrRed, kCrGreen, kCrBlue, kCrAddend, cr);
    convert(kCbDivision, kCbRed, kCbGreen, kCbBlue, kCbAddend, cb);
}

// Lanes 0..3 plus lanes 4..7.
__m128i HalvesAdded(__m128i v) { return _mm_add_epi16(v, _mm_srli_si128(v, 8)); }

void LumaAndChromaOfSixteenSse2(const uint8_t* bgr, float* firstLuma, float* secondLuma, float* cr,
                                float* cb) {
    float* const luma[4] = {firstLuma, firstLuma + 4, secondLuma, secondLuma + 4};
    __m128i sums[4];
    for (int group = 0; group < 4; ++group) {
        const Widened w = WidenFour(bgr + 12 * group, group == 3);
        _mm_storeu_ps(luma[group], LumaOfWidened(w));
        sums[group] = HalvesAdded(_mm_add_epi16(w.low, w.high));
    }
    ChromaOfSums(sums, cr, cb);
}

void LumaAndChromaOfLinePairSse2(const uint8_t* upper, const uint8_t* lower,
                                 float* const (&luma)[4], float* cr, float* cb) {
    for (int first = 0; first < 8; first += 4) {
        __m128i sums[4];
        for (int i = 0; i < 4; i += 2) {
            // Chroma samples `sample` and the next, from pixels 2 sample .. 2 sample + 3.
            const int sample = first + i;
            const bool last = sample == 6;
            const Widened u = WidenFour(upper + 6 * sample, last);
            const Widened l = WidenFour(lower + 6 * sample, last);
            const int half = sample / 4, at = 2 * sample % 8;
            _mm_storeu_ps(luma[half] + at, LumaOfWidened(u));
            _mm_storeu_ps(luma[2 + half] + at, LumaOfWidened(l));
            sums[i] = HalvesAdded(_mm_add_epi16(u.low, l.low));
            sums[i + 1] = HalvesAdded(_mm_add_epi16(u.high, l.high));
        }
        ChromaOfSums(sums, cr + first, cb + first);
    }
}

// The AVX2 converter works on eight pixels at once, four in each 128-bit lane, each pixel's
// bytes moved by one byte shuffle into 16-bit words: (blue, green) and (red, 0), so that two
// multiply-adds and an add give its weighted sum. The helpers are inlined into the two
// converters, so the 32-bit build passes no 256-bit value on the stack.

// Byte shuffles of four pixels in each lane into (blue, green) words and into (red, 0) words,
// the pixels starting `lowFirst` bytes into the low lane and `highFirst` into the high one;
// -1 gives a zero byte.
struct PixelShuffle {
    int8_t blueGreen[32], redZero[32];
};

constexpr PixelShuffle MakePixelShuffle(int lowFirst, int highFirst) {
    PixelShuffle s{};
    for (int lane = 0; lane < 2; ++lane) {
        for (int p = 0; p < 4; ++p) {
            const int at = (lane == 0 ? lowFirst : highFirst) + 3 * p;
            int8_t* blueGreen = s.blueGreen + 16 * lane + 4 * p;
            int8_t* redZero = s.redZero + 16 * lane + 4 * p;
            blueGreen[0] = int8_t(at);
            blueGreen[1] = -1;
            blueGreen[2] = int8_t(at + 1);
            blueGreen[3] = -1;
            redZero[0] = int8_t(at + 2);
            redZero[1] = redZero[2] = redZero[3] = -1;
        }
    }
    return s;
}

// Both lanes beginning at their first pixel; or the high lane four bytes before it, as the
// last four pixels of a run are read so that nothing past the run is.
constexpr PixelShuffle kFromStart = MakePixelShuffle(0, 0);
constexpr PixelShuffle kHighFromFourth = MakePixelShuffle(0, 4);

struct Words {
    __m256i blueGreen, redZero;
};

VP_AVX2_INLINE __m256i Load32(const int8_t (&bytes)[32]) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

VP_AVX2_INLINE __m256i Load16Each(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Eight pixels: the low lane's four from `low`, the high lane's from `high` (four bytes
// before its pixels when `highFromFourth`). Each lane reads 16 bytes.
VP_AVX2_INLINE Words EightPixels(const uint8_t* low, const uint8_t* high, bool highFromFourth) {
    const __m256i bytes = Load16Each(low, high);
    const PixelShuffle& shuffle = highFromFourth ? kHighFromFourth : kFromStart;
    return {_mm256_shuffle_epi8(bytes, Load32(shuffle.blueGreen)),
            _mm256_shuffle_epi8(bytes, Load32(shuffle.redZero))};
}

// The factors of (blue, green) and (red, 0) words for every dword, or for the even dwords from
// `even` and the odd ones from `odd`.
struct Factors {
    __m256i blueGreen, redZero;
};

VP_AVX2_INLINE Factors FactorsOf(const MultiplyShift& even, int32_t evenRed, int32_t evenGreen,
                                 int32_t evenBlue, const MultiplyShift& odd, int32_t oddRed,
                                 int32_t oddGreen, int32_t oddBlue) {
    auto pair = [](int16_t low, int16_t high) {
        return int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16);
    };
    const int64_t blueGreen =
        int64_t(uint32_t(pair(Factor(even, evenBlue), Factor(even, evenGreen)))) |
        int64_t(uint32_t(pair(Factor(odd, oddBlue), Factor(odd, oddGreen)))) << 32;
    const int64_t redZero = int64_t(uint32_t(pair(Factor(even, evenRed), 0))) |
                            int64_t(uint32_t(pair(Factor(odd, oddRed), 0))) << 32;
    return {_mm256_set1_epi64x(blueGreen), _mm256_set1_epi64x(redZero)};
}

// Weighted sums of every dword's words, plus the addends (even dwords, odd dwords).
VP_AVX2_INLINE __m256i WeightedSums(const Words& w, const Factors& f, int32_t evenAddend,
                                    int32_t oddAddend) {
    const __m256i sums = _mm256_add_epi32(_mm256_madd_epi16(w.blueGreen, f.blueGreen),
                                          _mm256_madd_epi16(w.redZero, f.redZero));
    return _mm256_add_epi32(sums, _mm256_setr_epi32(evenAddend, oddAddend, evenAddend, oddAddend,
                                                    evenAddend, oddAddend, evenAddend, oddAddend));
}

// The samples of eight scaled sums, the even dwords divided as `even`, the odd ones as `odd`.
VP_AVX2_INLINE __m256 SamplesOfEightSums(__m256i sums, const MultiplyShift& even,
                                         const MultiplyShift& odd) {
    const __m256i evenProducts =
        _mm256_mul_epu32(sums, _mm256_set1_epi64x(int64_t(uint32_t(even.multiplier))));
    const __m256i oddProducts = _mm256_mul_epu32(
        _mm256_srli_epi64(sums, 32), _mm256_set1_epi64x(int64_t(uint32_t(odd.multiplier))));
    const __m256i quotients =
        _mm256_blend_epi32(_mm256_srli_epi64(evenProducts, kProductShift),
                           _mm256_srli_epi64(oddProducts, kProductShift - 32), 0xAA);
    return _mm256_sub_ps(_mm256_cvtepi32_ps(quotients), _mm256_set1_ps(kSampleCentre));
}

VP_AVX2_INLINE __m256 LumaOfEight(const Words& w) {
    const MultiplyShift& m = kLumaDivision;
    const Factors f =
        FactorsOf(m, kLumaRed, kLumaGreen, kLumaBlue, m, kLumaRed, kLumaGreen, kLumaBlue);
    return SamplesOfEightSums(WeightedSums(w, f, kLumaAddend, kLumaAddend), m, m);
}

// Cb of the even dwords' colour sums and Cr of the odd ones'.
VP_AVX2_INLINE __m256 ChromaOfPairedSums(const Words& sums) {
    const Factors f =
        FactorsOf(kCbDivision, kCbRed, kCbGreen, kCbBlue, kCrDivision, kCrRed, kCrGreen, kCrBlue);
    return SamplesOfEightSums(WeightedSums(sums, f, kCbAddend, kCrAddend), kCbDivision,
                              kCrDivision);
}

// Each dword plus its neighbour in the same pair, in 16-bit words.
VP_AVX2_INLINE __m256i PairsAdded(__m256i v) {
    return _mm256_add_epi16(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
}

// Pixels 0-3 and 8-11 in the low lanes of `a` and `b`, 4-7 and 12-15 in the high lanes: the
// halves of both added, then each dword and its neighbour, give the sums of samples 0, 2 | 1, 3,
// each twice.
VP_AVX2_INLINE __m256i SumsOfFour(__m256i a, __m256i b) {
    return PairsAdded(_mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b)));
}

// Interleaved samples (Cb, Cr of samples a, b | c, d) stored as four Cb and four Cr, in the
// order the dwords' `order` names.
VP_AVX2_INLINE void StoreChroma(__m256 interleaved, __m256i order, float* cr, float* cb) {
    const __m256 split = _mm256_permutevar8x32_ps(interleaved, order);
    _mm_storeu_ps(cb, _mm256_castps256_ps128(split));
    _mm_storeu_ps(cr, _mm256_extractf128_ps(split, 1));
}

VP_AVX2 void LumaAndChromaOfSixteenAvx2(const uint8_t* bgr, float* firstLuma, float* secondLuma,
                                        float* cr, float* cb) {
    const Words first = EightPixels(bgr, bgr + 12, false);
    _mm256_storeu_ps(firstLuma, LumaOfEight(first));
    const Words second = EightPixels(bgr + 24, bgr + 32, true);
    _mm256_storeu_ps(secondLuma, LumaOfEight(second));
    const Words sums{SumsOfFour(first.blueGreen, second.blueGreen),
                     SumsOfFour(first.redZero, second.redZero)};
    StoreChroma(ChromaOfPairedSums(sums), _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7), cr, cb);
}

VP_AVX2 void LumaAndChromaOfLinePairAvx2(const uint8_t* upper, const uint8_t* lower,
                                         float* const (&luma)[4], float* cr, float* cb) {
    for (int half = 0; half < 2; ++half) {
        const int at = 24 * half;
        const bool last = half == 1;
        const Words u = EightPixels(upper + at, upper + at + (last ? 8 : 12), last);
        _mm256_storeu_ps(luma[half], LumaOfEight(u));
        const Words l = EightPixels(lower + at, lower + at + (last ? 8 : 12), last);
        _mm256_storeu_ps(luma[2 + half], LumaOfEight(l));
        // Columns added, then each dword and its neighbour: the sums of samples 0, 1 | 2, 3
        // of this half, each twice.
        const Words sums{PairsAdded(_mm256_add_epi16(u.blueGreen, l.blueGreen)),
                         PairsAdded(_mm256_add_epi16(u.redZero, l.redZero))};
        StoreChroma(ChromaOfPairedSums(sums), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7),
                    cr + 4 * half, cb + 4 * half);
    }
}

using processor::InstructionSet;
constexpr ColourConverter kConverters[] = {
    {InstructionSet::kPortable, LumaAndChromaOfSixteenPortable, LumaAndChromaOfLinePairPortable},
    {InstructionSet::kSse2, LumaAndChromaOfSixteenSse2, LumaAndChromaOfLinePairSse2},
    {InstructionSet::kAvx2, LumaAndChromaOfSixteenAvx2, LumaAndChromaOfLinePairAvx2},
};
static_assert(processor::InOrder(kConverters), "portable first, the fastest last");

}  // namespace

ColourConverters RunnableColourConverters() {
    static const ColourConverters runnable = processor::RunnableOf(kConverters);
    return runnable;
}

namespace {
// Chosen as the library is loaded, so that a conversion has no first-call test to make.
const ColourConverter& kChosen = RunnableColourConverters().fastest();
}  // namespace

void LumaAndChromaOfSixteen(const uint8_t* bgr, float* firstLuma, float* secondLuma, float* cr,
                            float* cb) {
    kChosen.sixteen(bgr, firstLuma, secondLuma, cr, cb);
}

void LumaAndChromaOfLinePair(const uint8_t* upper, const uint8_t* lower, float* const (&luma)[4],
                             float* cr, float* cb) {
    kChosen.linePair(upper, lower, luma, cr, cb);
}

}  // namespace dv25
