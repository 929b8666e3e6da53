// A pointer and a length, the part of C++20's std::span the encoder needs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dv25 {

template <typename T>
class Span {
public:
    constexpr Span() = default;
    constexpr Span(T* data, size_t size) : data_(data), size_(size) {}

    constexpr T* data() const { return data_; }
    constexpr size_t size() const { return size_; }
    constexpr T& operator[](size_t index) const { return data_[index]; }
    constexpr Span subspan(size_t offset, size_t count) const {
        return Span(data_ + offset, count);
    }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
};

using ByteSpan = Span<uint8_t>;
using ConstByteSpan = Span<const uint8_t>;

}  // namespace dv25
