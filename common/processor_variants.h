// How a piece of work picks among its variants for this processor, in one way for the module's
// composition, the stand-in host's scaler and the device library's DV encoder.
//
// A piece of work that has vector variants keeps them in one table, each marked with the
// instruction set it needs, in this order: the portable variant first (plain C++ and the
// compilers' own operators, no instruction of one processor family), then the vector ones
// from the slowest to the fastest. Every variant gives the portable one's results, bit for
// bit, and the tests compare each runnable one with it. The work uses the table's fastest
// runnable variant, found once, when the program or library starts.
//
// SSE2 is the baseline: every build is compiled for it (-msse2 on x86, and every x86-64
// processor has it), so its variants need no test. AVX2 is asked of the processor at run time.
// Pure code: no Windows header, no allocation.
#pragma once

namespace processor {

enum class InstructionSet { kPortable, kSse2, kAvx2 };

// Built for AVX2, to be called only where Runs(kAvx2). Helpers marked VP_AVX2_INLINE are
// inlined into their callers, built for AVX2 too, so that the 32-bit build passes no 256-bit
// value on the stack: mingw's i686 GCC does not keep the stack aligned to 32 bytes across
// calls.
#define VP_AVX2 __attribute__((target("avx2")))
#define VP_AVX2_INLINE inline __attribute__((target("avx2"), always_inline))

constexpr const char* NameOf(InstructionSet set) {
    return set == InstructionSet::kPortable ? "portable"
           : set == InstructionSet::kSse2   ? "SSE2"
                                            : "AVX2";
}

// Whether this processor, and the system that saves its registers, runs code built for `set`.
inline bool Runs(InstructionSet set) {
    if (set != InstructionSet::kAvx2) return true;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// What a table entry needs: the entry itself when the table is of instruction sets alone,
// otherwise its `needs`.
constexpr InstructionSet NeedsOf(InstructionSet set) { return set; }
template <typename Variant>
constexpr InstructionSet NeedsOf(const Variant& variant) {
    return variant.needs;
}

// The runnable variants of a table: its entries up to the first this processor cannot run.
template <typename Variant>
struct Variants {
    const Variant* first;
    int count;
    const Variant* begin() const { return first; }
    const Variant* end() const { return first + count; }
    const Variant& portable() const { return first[0]; }
    const Variant& fastest() const { return first[count - 1]; }
};

// Whether a table is in the order above: portable first, each entry needing more than the
// one before it. Each table asserts it where it is built.
template <typename Variant, int kBuilt>
constexpr bool InOrder(const Variant (&built)[kBuilt]) {
    if (NeedsOf(built[0]) != InstructionSet::kPortable) return false;
    for (int i = 1; i < kBuilt; ++i) {
        if (NeedsOf(built[i]) <= NeedsOf(built[i - 1])) return false;
    }
    return true;
}

template <typename Variant, int kBuilt>
Variants<Variant> RunnableOf(const Variant (&built)[kBuilt]) {
    static_assert(kBuilt >= 1, "a table holds at least its portable variant");
    int count = 1;
    while (count < kBuilt && Runs(NeedsOf(built[count]))) ++count;
    return {built, count};
}

}  // namespace processor
