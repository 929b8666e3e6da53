// The variants of one encoding stage that this processor runs. Each stage builds a table
// of variants that give the same values: the portable one first, then vector ones from the
// slowest to the fastest, the last built for AVX2. The encoder uses the last runnable one;
// tests compare every runnable one with the first.
#pragma once

#include "firewire/dv/avx2.h"

namespace dv25 {

template <typename Variant>
struct RunnableVariants {
    const Variant* first;
    int count;
    const Variant* begin() const { return first; }
    const Variant* end() const { return first + count; }
    const Variant& fastest() const { return first[count - 1]; }
};

// Every variant of the table, less its last, the AVX2 one, where that cannot run.
template <typename Variant, int kBuilt>
RunnableVariants<Variant> RunnableOf(const Variant (&built)[kBuilt]) {
    return {built, RunsAvx2() ? kBuilt : kBuilt - 1};
}

}  // namespace dv25
