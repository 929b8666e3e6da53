#include "firewire/dv/bit_io.h"

namespace dv25 {
namespace {

// Up to 8 bits of `source` starting at bit `from`, right-aligned. Reads the next byte only
// when the bits reach into it.
uint32_t ReadBits(const uint8_t* source, size_t from, int count) {
    const size_t byte = from / 8;
    const int offset = int(from % 8);
    uint32_t window = uint32_t(source[byte]) << 8;
    if (offset + count > 8) window |= source[byte + 1];
    return (window >> (16 - offset - count)) & ((1u << count) - 1);
}

}  // namespace

void CopyBits(const uint8_t* source, size_t from, uint8_t* target, size_t to, size_t count) {
    while (count > 0) {
        // Fill the target byte at `to` as far as it goes.
        const int used = int(to % 8);
        int take = 8 - used;
        if (size_t(take) > count) take = int(count);
        const uint32_t bits = ReadBits(source, from, take);
        target[to / 8] |= uint8_t(bits << (8 - used - take));
        from += size_t(take);
        to += size_t(take);
        count -= size_t(take);
    }
}

}  // namespace dv25
