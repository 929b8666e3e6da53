#include "firewire/dv/bit_io.h"

namespace dv25 {
namespace {

// `count` bits of `source` starting at bit `from`, right-aligned, 1 <= count <= 32. Reads only
// the bytes that hold those bits.
uint32_t ReadBits(const uint8_t* source, size_t from, int count) {
    const uint8_t* first = source + from / 8;
    const int offset = int(from % 8);
    const int bytes = (offset + count + 7) / 8;
    uint64_t window = 0;
    for (int i = 0; i < bytes; ++i) window |= uint64_t(first[i]) << (56 - 8 * i);
    return uint32_t(window << offset >> (64 - count));
}

}  // namespace

void CopyBits(const uint8_t* source, size_t from, uint8_t* target, size_t to, size_t count) {
    // Up to the next target byte boundary, into the bits of a byte that are still zero.
    const int used = int(to % 8);
    if (used != 0 && count > 0) {
        const int take = size_t(8 - used) < count ? 8 - used : int(count);
        target[to / 8] |= uint8_t(ReadBits(source, from, take) << (8 - used - take));
        from += size_t(take);
        to += size_t(take);
        count -= size_t(take);
    }
    // Whole target bytes, four at a time, then one at a time.
    uint8_t* next = target + to / 8;
    for (; count >= 32; count -= 32, from += 32, next += 4) {
        const uint32_t word = ReadBits(source, from, 32);
        next[0] = uint8_t(word >> 24);
        next[1] = uint8_t(word >> 16);
        next[2] = uint8_t(word >> 8);
        next[3] = uint8_t(word);
    }
    for (; count >= 8; count -= 8, from += 8, ++next) *next = uint8_t(ReadBits(source, from, 8));
    // The rest, at the top of the last byte, whose lower bits stay as they were.
    if (count > 0) *next |= uint8_t(ReadBits(source, from, int(count)) << (8 - count));
}

}  // namespace dv25
