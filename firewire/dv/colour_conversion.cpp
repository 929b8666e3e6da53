#include "firewire/dv/colour_conversion.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dv25 {
namespace {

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

constexpr int32_t kChromaHalf = 1 << (kChromaShift - 1);

void ChromaOfSum(const ColourSum& sum, float& cr, float& cb) {
    cr = float((kCrRed * sum.r + kCrGreen * sum.g + kCrBlue * sum.b + kChromaHalf) >> kChromaShift);
    cb = float((kCbRed * sum.r + kCbGreen * sum.g + kCbBlue * sum.b + kChromaHalf) >> kChromaShift);
}

// Y' of eight pixels (24 bytes, and no more, are read).
void LumaOfEightPortable(const uint8_t* bgr, float* out) {
    for (int i = 0; i < 8; ++i, bgr += 3) {
        const int32_t sum = kLumaRed * bgr[2] + kLumaGreen * bgr[1] + kLumaBlue * bgr[0];
        out[i] = float((kLumaLessCentre + sum) >> kLumaFractionBits);
    }
}

}  // namespace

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

#if defined(__SSE2__)
namespace {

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

// Multiply-adds of (blue, green, red, other) with (cb, cg, cr, 0) give two dwords per pixel;
// each pair added.
__m128i PairSums(__m128i low, __m128i high) {
    const __m128 even =
        _mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 odd =
        _mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_epi32(_mm_castps_si128(even), _mm_castps_si128(odd));
}

__m128 LumaOfWidened(const Widened& w) {
    const __m128i coefficients =
        _mm_setr_epi16(kLumaBlue, kLumaGreen, kLumaRed, 0, kLumaBlue, kLumaGreen, kLumaRed, 0);
    const __m128i sums =
        PairSums(_mm_madd_epi16(w.low, coefficients), _mm_madd_epi16(w.high, coefficients));
    const __m128i rounded = _mm_add_epi32(sums, _mm_set1_epi32(kLumaLessCentre));
    return _mm_cvtepi32_ps(_mm_srai_epi32(rounded, kLumaFractionBits));
}

// Four chroma samples from the sums of blue, green, red of their pixels, each in 16-bit
// lanes 0, 1, 2 of one vector (lane 3 is ignored).
void ChromaOfSums(const __m128i (&sums)[4], float* cr, float* cb) {
    const __m128i low = _mm_unpacklo_epi64(sums[0], sums[1]);
    const __m128i high = _mm_unpacklo_epi64(sums[2], sums[3]);
    auto convert = [&](__m128i coefficients, float* out) {
        const __m128i products =
            PairSums(_mm_madd_epi16(low, coefficients), _mm_madd_epi16(high, coefficients));
        const __m128i rounded = _mm_add_epi32(products, _mm_set1_epi32(kChromaHalf));
        _mm_storeu_ps(out, _mm_cvtepi32_ps(_mm_srai_epi32(rounded, kChromaShift)));
    };
    convert(_mm_setr_epi16(kCrBlue, kCrGreen, kCrRed, 0, kCrBlue, kCrGreen, kCrRed, 0), cr);
    convert(_mm_setr_epi16(kCbBlue, kCbGreen, kCbRed, 0, kCbBlue, kCbGreen, kCbRed, 0), cb);
}

// Lanes 0..3 plus lanes 4..7.
__m128i HalvesAdded(__m128i v) { return _mm_add_epi16(v, _mm_srli_si128(v, 8)); }

}  // namespace

void LumaAndChromaOfSixteen(const uint8_t* bgr, float* firstLuma, float* secondLuma, float* cr,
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

void LumaAndChromaOfLinePair(const uint8_t* upper, const uint8_t* lower, float* const (&luma)[4],
                             float* cr, float* cb) {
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
#else
void LumaAndChromaOfSixteen(const uint8_t* bgr, float* firstLuma, float* secondLuma, float* cr,
                            float* cb) {
    LumaAndChromaOfSixteenPortable(bgr, firstLuma, secondLuma, cr, cb);
}
void LumaAndChromaOfLinePair(const uint8_t* upper, const uint8_t* lower, float* const (&luma)[4],
                             float* cr, float* cb) {
    LumaAndChromaOfLinePairPortable(upper, lower, luma, cr, cb);
}
#endif

}  // namespace dv25
