// A fuzz target's input read as values: front to back, every value past its end is 0, so each
// input, however short, drives one whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz_input {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    template <typename T>
    T Take() {
        T value{};
        const size_t n = sizeof(T) < size_ - at_ ? sizeof(T) : size_ - at_;
        std::memcpy(&value, data_ + at_, n);
        at_ += n;
        return value;
    }

    // What is left, repeated over `out`; zero when nothing is left.
    void Fill(std::vector<uint8_t>& out) const {
        if (at_ >= size_ || out.empty()) return;
        size_t filled = size_ - at_ < out.size() ? size_ - at_ : out.size();
        std::memcpy(out.data(), data_ + at_, filled);
        while (filled < out.size()) {
            const size_t more = filled < out.size() - filled ? filled : out.size() - filled;
            std::memcpy(out.data() + filled, out.data(), more);
            filled += more;
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace fuzz_input
