// Code built for AVX2 and chosen at run time: the attributes it is built with and the test
// that chooses it. Helpers marked DV25_AVX2_INLINE are inlined into their callers, which are
// built for AVX2 too, so that the 32-bit build passes no 256-bit value on the stack: mingw's
// i686 GCC does not keep the stack aligned to 32 bytes across calls.
#pragma once

#define DV25_AVX2 __attribute__((target("avx2")))
#define DV25_AVX2_INLINE inline __attribute__((target("avx2"), always_inline))

namespace dv25 {

// Whether the processor has AVX2 and the system saves its registers.
inline bool RunsAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace dv25
