// One UTF-8 sequence read strictly, for the stand-in host's preferences file: a file that is
// not clean UTF-8 is refused, never guessed at. (Dictionaries are read by common/dictionary,
// through the system's converter.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace stand_in::utf8 {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kFirstSupplementary = 0x10000;  // the first code point UTF-16 pairs
constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSurrogateLast = 0xDFFF;

struct Sequence {
    size_t length;  // 0: no well-formed sequence starts here
    char32_t point;
};

// The sequence at text[at]: no overlong forms, no surrogates, nothing above U+10FFFF.
inline Sequence ReadSequence(std::string_view text, size_t at) {
    constexpr Sequence kMalformed{0, 0};
    const auto lead = uint8_t(text[at]);
    size_t length = 0;
    char32_t point = 0;
    char32_t least = 0;
    if (lead < 0x80) return {1, lead};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, point = lead & 0x07, least = kFirstSupplementary;
    } else {
        return kMalformed;
    }
    if (text.size() - at < length) return kMalformed;
    for (size_t i = 1; i < length; ++i) {
        const auto next = uint8_t(text[at + i]);
        if ((next & 0xC0) != 0x80) return kMalformed;
        point = (point << 6) | (next & 0x3F);
    }
    if (point < least || point > kMaxCodePoint) return kMalformed;
    if (point >= kHighSurrogateFirst && point <= kSurrogateLast) return kMalformed;
    return {length, point};
}

}  // namespace stand_in::utf8
