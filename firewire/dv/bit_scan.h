// The lowest set bit of a 64-bit mask, as the coding walks the positions of a block's
// non-zero amplitudes.
#pragma once

#include <cstdint>

namespace dv25 {

// The same position from the mask's two 32-bit halves: GCC's 32-bit x86 targets count the
// trailing zeros of a 64-bit word through a library call, those of a 32-bit one inline.
inline int LowestSetBitOfHalves(uint64_t mask) {
    const uint32_t low = uint32_t(mask);
    return low != 0 ? __builtin_ctz(low) : 32 + __builtin_ctz(uint32_t(mask >> 32));
}

// The position of the lowest set bit of `mask`, which must not be zero.
inline int LowestSetBit(uint64_t mask) {
#if defined(__x86_64__)
    return __builtin_ctzll(mask);
#else
    return LowestSetBitOfHalves(mask);
#endif
}

}  // namespace dv25
