#include "firewire/dv/bit_io.h"

#include <cstring>

namespace dv25 {
namespace {

// `count` bits of `source` starting at bit `from`, right-aligned, 1 <= count <= 32. Reads only
// the bytes that hold those bits.
uint32_t ReadBits(const uint8_t* source, size_t from, int count) {
    const uint8_t* first = source + from / 8;
    const int offset = int(from % 8);
    const int last = (offset + count - 1) / 8;  // the last of the bytes that hold the bits
    uint64_t window = uint64_t(first[0]) << 56;
    if (last >= 1) window |= uint64_t(first[1]) << 48;
    if (last >= 2) window |= uint64_t(first[2]) << 40;
    if (last >= 3) window |= uint64_t(first[3]) << 32;
    if (last >= 4) window |= uint64_t(first[4]) << 24;
    return uint32_t(window << offset >> (64 - count));
}

// The 64 bits of `source` from bit `from` on, all of which the caller has: the ninth byte
// is read only when the bits reach into it.
uint64_t ReadWord(const uint8_t* source, size_t from) {
    const uint8_t* first = source + from / 8;
    const int offset = int(from % 8);
    uint64_t word;
    std::memcpy(&word, first, sizeof word);
    word = __builtin_bswap64(word);  // the first byte is the most significant
    if (offset == 0) return word;
    return word << offset | first[8] >> (8 - offset);
}

}  // namespace

// Up to this many bits, with the at most 7 bits of their first target byte taken already, lie
// within four target bytes, and come from at most four source bytes.
constexpr size_t kShortCopyBits = 32 - 7;

void CopyBits(const uint8_t* source, size_t from, uint8_t* target, size_t to, size_t count) {
    const int used = int(to % 8);
    // A short copy, such as a flat block's end-of-block code, in one read and up to four ORs.
    if (count <= kShortCopyBits) {
        if (count == 0) return;
        const int end = used + int(count);
        const uint32_t bits = ReadBits(source, from, int(count)) << (32 - end);
        uint8_t* next = target + to / 8;
        next[0] |= uint8_t(bits >> 24);
        if (end > 8) next[1] |= uint8_t(bits >> 16);
        if (end > 16) next[2] |= uint8_t(bits >> 8);
        if (end > 24) next[3] |= uint8_t(bits);
        return;
    }
    // Up to the next target byte boundary, into the bits of a byte that are still zero.
    if (used != 0) {
        const int take = 8 - used;
        target[to / 8] |= uint8_t(ReadBits(source, from, take) << (8 - used - take));
        from += size_t(take);
        to += size_t(take);
        count -= size_t(take);
    }
    // Whole target bytes, eight at a time, then four, then one at a time.
    uint8_t* next = target + to / 8;
    for (; count >= 64; count -= 64, from += 64, next += 8) {
        const uint64_t word = __builtin_bswap64(ReadWord(source, from));
        std::memcpy(next, &word, sizeof word);
    }
    if (count >= 32) {
        const uint32_t word = ReadBits(source, from, 32);
        next[0] = uint8_t(word >> 24);
        next[1] = uint8_t(word >> 16);
        next[2] = uint8_t(word >> 8);
        next[3] = uint8_t(word);
        count -= 32;
        from += 32;
        next += 4;
    }
    for (; count >= 8; count -= 8, from += 8, ++next) *next = uint8_t(ReadBits(source, from, 8));
    // The rest, at the top of the last byte, whose lower bits stay as they were.
    if (count > 0) *next |= uint8_t(ReadBits(source, from, int(count)) << (8 - count));
}

}  // namespace dv25
