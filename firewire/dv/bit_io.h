// Bit strings stored MSB first, the order in which DIF bytes are sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dv25 {

// Appends bits to a buffer; the caller sizes it, with room for three bytes past the last
// bit. Bits gather in a word and are stored 32 at a time; Flush stores the rest, so the
// buffer needs no preparation.
class BitWriter {
public:
    explicit BitWriter(uint8_t* data) : next_(data) {}

    // Appends the low `count` bits of `bits`, 1 <= count <= 32; the bits above must be zero.
    void Put(uint32_t bits, int count) {
        pending_ = pending_ << count | bits;
        pendingBits_ += count;
        position_ += size_t(count);
        if (pendingBits_ >= 32) {
            pendingBits_ -= 32;
            StoreWord(uint32_t(pending_ >> pendingBits_));
            next_ += 4;
        }
    }

    // Stores the bits not yet stored, the rest of their last byte zero. More bits may follow.
    void Flush() {
        if (pendingBits_ > 0) StoreWord(uint32_t(pending_ << (32 - pendingBits_)));
    }

    size_t position() const { return position_; }

private:
    void StoreWord(uint32_t word) {
        next_[0] = uint8_t(word >> 24);
        next_[1] = uint8_t(word >> 16);
        next_[2] = uint8_t(word >> 8);
        next_[3] = uint8_t(word);
    }

    uint8_t* next_;
    uint64_t pending_ = 0;  // the low pendingBits_ bits are not stored yet
    int pendingBits_ = 0;   // fewer than 32 between calls
    size_t position_ = 0;
};

// ORs `count` bits of `source` starting at bit `from` into `target` starting at bit `to`.
// The target bits must be zero. Reads and writes only the bytes that hold those bits.
void CopyBits(const uint8_t* source, size_t from, uint8_t* target, size_t to, size_t count);

// The longest string ReadWordBits takes: with at most 7 bits of its first byte before it, it
// lies within eight bytes.
constexpr int kWordReadBits = 64 - 7;

// The first `count` bits of `source` from bit `from` on, 1 <= count <= kWordReadBits, at the
// top of a word, the bits below them zero. Reads the eight bytes from the one that holds bit
// `from`, whatever of them the bits need.
inline uint64_t ReadWordBits(const uint8_t* source, size_t from, int count) {
    uint64_t word;
    std::memcpy(&word, source + from / 8, sizeof word);
    word = __builtin_bswap64(word);  // the first byte is the most significant
    return (word << (from % 8)) & (~uint64_t(0) << (64 - count));
}

// Stores `word` in eight bytes, the most significant first.
inline void StoreBigEndian64(uint8_t* bytes, uint64_t word) {
    word = __builtin_bswap64(word);
    std::memcpy(bytes, &word, sizeof word);
}

}  // namespace dv25
