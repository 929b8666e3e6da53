// Bit strings stored MSB first, the order in which DIF bytes are sent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dv25 {

// Appends bits to a buffer; the caller sizes it. Bytes are cleared as the string reaches
// them, so the buffer needs no preparation.
class BitWriter {
public:
    explicit BitWriter(uint8_t* data) : data_(data) {}

    // Appends the low `count` bits of `bits`, count <= 24.
    void Put(uint32_t bits, int count) {
        for (int remaining = count; remaining > 0;) {
            const int used = int(position_ % 8);
            const int take = remaining < 8 - used ? remaining : 8 - used;
            remaining -= take;
            const uint32_t chunk = (bits >> remaining) & ((1u << take) - 1);
            if (used == 0) data_[position_ / 8] = 0;
            data_[position_ / 8] |= uint8_t(chunk << (8 - used - take));
            position_ += size_t(take);
        }
    }

    size_t position() const { return position_; }

private:
    uint8_t* data_;
    size_t position_ = 0;
};

// ORs `count` bits of `source` starting at bit `from` into `target` starting at bit `to`.
// The target bits must be zero.
void CopyBits(const uint8_t* source, size_t from, uint8_t* target, size_t to, size_t count);

}  // namespace dv25
