// Rectangle type shared by the host's pixel services and the module's frame math.
// Plain data with no platform dependency, so the frame math compiles natively too.
#pragma once

#include <cstdint>

// Bottom and right are exclusive: width = right - left, height = bottom - top.
struct PixelRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

static_assert(sizeof(PixelRect) == 16, "PixelRect is four 32-bit integers");

// Four-character codes: the first character in the most significant byte ("pxsf" is 0x70787366).
constexpr uint32_t FourCharCode(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

static_assert(FourCharCode("pxsf") == 0x70787366u, "first character is the most significant byte");
