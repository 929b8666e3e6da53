// Four floats operated on at once, through the vector extension both GCC and Clang provide;
// on x86 each operation is one SSE instruction.
#pragma once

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

}  // namespace dv25
