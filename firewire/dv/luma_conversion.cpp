#include "firewire/dv/luma_conversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dv25 {

void LumaOfEightPortable(const uint8_t* bgr, float* out) {
    for (int i = 0; i < 8; ++i, bgr += 3) {
        const int32_t sum = kLumaRed * bgr[2] + kLumaGreen * bgr[1] + kLumaBlue * bgr[0];
        out[i] = float((kLumaLessCentre + sum) >> kLumaFractionBits);
    }
}

#if defined(__SSE2__)
namespace {

// The first four pixels of a 16-byte load, each widened to the 16-bit lanes blue, green,
// red, (next byte), multiplied and added in pairs and the pairs of each pixel summed.
inline __m128i SumsOfFour(__m128i bytes, __m128i coefficients) {
    const __m128i p01 = _mm_unpacklo_epi32(bytes, _mm_srli_si128(bytes, 3));
    const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(bytes, 6), _mm_srli_si128(bytes, 9));
    const __m128i words = _mm_unpacklo_epi64(p01, p23);  // pixel i in dword i
    const __m128i zero = _mm_setzero_si128();
    // Dwords blue kb + green kg, then red kr + next 0, of each pixel in turn.
    const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(words, zero), coefficients);
    const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(words, zero), coefficients);
    const __m128 even =
        _mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 odd =
        _mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_epi32(_mm_castps_si128(even), _mm_castps_si128(odd));
}

inline __m128 LumaOfSums(__m128i sums) {
    const __m128i rounded = _mm_add_epi32(sums, _mm_set1_epi32(kLumaLessCentre));
    return _mm_cvtepi32_ps(_mm_srai_epi32(rounded, kLumaFractionBits));
}

}  // namespace

void LumaOfEight(const uint8_t* bgr, float* out) {
    const __m128i coefficients =
        _mm_setr_epi16(kLumaBlue, kLumaGreen, kLumaRed, 0, kLumaBlue, kLumaGreen, kLumaRed, 0);
    // Bytes 0..15 hold pixels 0..3; bytes 8..23, less their first four, pixels 4..7.
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 8));
    _mm_storeu_ps(out, LumaOfSums(SumsOfFour(first, coefficients)));
    _mm_storeu_ps(out + 4, LumaOfSums(SumsOfFour(_mm_srli_si128(second, 4), coefficients)));
}
#else
void LumaOfEight(const uint8_t* bgr, float* out) { LumaOfEightPortable(bgr, out); }
#endif

}  // namespace dv25
