// Four floats operated on at once, through the vector extension both GCC and Clang provide;
// on x86 each operation is one SSE instruction.
#pragma once

#include <xmmintrin.h>

#include <cstring>

namespace dv25 {

typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

inline Float4 Load4(const float* from) {
    Float4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void Store4(float* to, Float4 v) { std::memcpy(to, &v, sizeof v); }

inline Float4 Splat4(float value) { return Float4{value, value, value, value}; }

inline void Store4(int* to, Int4 v) { std::memcpy(to, &v, sizeof v); }

// Bit i set when lane i is not zero.
inline int NonZeroLanes(Int4 v) { return _mm_movemask_ps(__m128(v != 0)); }

// Bit i set when lane i has its sign bit set.
inline int SignLanes(Int4 v) { return _mm_movemask_ps(__m128(v)); }

inline Float4 Max4(Float4 a, Float4 b) { return Float4(_mm_max_ps(__m128(a), __m128(b))); }

inline float Sum4(Float4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

}  // namespace dv25
