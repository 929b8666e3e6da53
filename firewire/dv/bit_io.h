// Bit strings stored MSB first, the order in which DIF bytes are sent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dv25 {

// Appends bits to a buffer; the caller sizes it. Whole bytes are stored as they complete;
// Flush stores the last, partial one, so the buffer needs no preparation.
class BitWriter {
public:
    explicit BitWriter(uint8_t* data) : next_(data) {}

    // Appends the low `count` bits of `bits`, 1 <= count <= 24.
    void Put(uint32_t bits, int count) {
        pending_ = pending_ << count | (bits & ((1u << count) - 1));
        pendingBits_ += count;
        while (pendingBits_ >= 8) {
            pendingBits_ -= 8;
            *next_++ = uint8_t(pending_ >> pendingBits_);
        }
        position_ += size_t(count);
    }

    // Stores the bits of an unfinished byte, the rest of it zero. More bits may follow.
    void Flush() {
        if (pendingBits_ > 0) *next_ = uint8_t(pending_ << (8 - pendingBits_));
    }

    size_t position() const { return position_; }

private:
    uint8_t* next_;
    uint64_t pending_ = 0;  // the low pendingBits_ bits are not stored yet
    int pendingBits_ = 0;
    size_t position_ = 0;
};

// ORs `count` bits of `source` starting at bit `from` into `target` starting at bit `to`.
// The target bits must be zero.
void CopyBits(const uint8_t* source, size_t from, uint8_t* target, size_t to, size_t count);

}  // namespace dv25
