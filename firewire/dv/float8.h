// Eight floats operated on at once, one AVX register, for code chosen at run time where the
// processor and the system have AVX2. The generic operators (+, -, *, !=) work on Float8 as
// on Float4; the helpers here are inlined into their AVX2 callers.
#pragma once

#include <immintrin.h>

#include "common/processor_variants.h"

namespace dv25 {

typedef float Float8 __attribute__((vector_size(32)));
typedef int Int8 __attribute__((vector_size(32)));

VP_AVX2_INLINE Float8 Load8(const float* from) { return Float8(_mm256_loadu_ps(from)); }

VP_AVX2_INLINE Int8 Load8(const int* from) {
    return Int8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
}

VP_AVX2_INLINE void Store8(float* to, Float8 v) { _mm256_storeu_ps(to, __m256(v)); }

VP_AVX2_INLINE Float8 Splat8(float value) { return Float8(_mm256_set1_ps(value)); }

// Bit i set when lane i has its sign bit set.
VP_AVX2_INLINE int SignLanes8(Float8 v) { return _mm256_movemask_ps(__m256(v)); }

VP_AVX2_INLINE Float8 Max8(Float8 a, Float8 b) {
    return Float8(_mm256_max_ps(__m256(a), __m256(b)));
}

// Lane i of the result is lane index[i] of v.
VP_AVX2_INLINE Float8 Permuted8(Float8 v, Int8 index) {
    return Float8(_mm256_permutevar8x32_ps(__m256(v), __m256i(index)));
}

// Lane i from b where take[i] is negative, from a elsewhere.
VP_AVX2_INLINE Float8 Blend8(Float8 a, Float8 b, Int8 take) {
    return Float8(_mm256_blendv_ps(__m256(a), __m256(b), __m256(take)));
}

VP_AVX2_INLINE float Max8Lanes(Float8 v) {
    const __m128 half =
        _mm_max_ps(_mm256_castps256_ps128(__m256(v)), _mm256_extractf128_ps(__m256(v), 1));
    const __m128 pair = _mm_max_ps(half, _mm_movehl_ps(half, half));
    return _mm_cvtss_f32(_mm_max_ss(pair, _mm_shuffle_ps(pair, pair, 1)));
}

}  // namespace dv25
