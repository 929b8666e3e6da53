// The planar picture the host reads the document into: four planes of W x H bytes (red or
// gray, green, blue, transparency), rows top first, one plane after another. Platform-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "interface/pixel_rect.h"

namespace frame_math {

// A run of bytes with its length, so no operation reads or writes past what it was given.
template <typename Byte>
struct Span {
    Byte* data = nullptr;
    size_t size = 0;
};
using ByteSpan = Span<uint8_t>;
using ConstByteSpan = Span<const uint8_t>;

constexpr int kPlaneCount = 4;
constexpr int kColorPlaneCount = 3;
constexpr int kTransparencyPlane = 3;
constexpr int kColorTableEntries = 256;

// The picture's width and height as the destination rectangle gives them, and the bytes of
// one plane. An empty or inverted rectangle, or one whose four planes would not fit in a
// signed 32-bit size, has no picture: 0 x 0.
struct PlanarExtent {
    int32_t width = 0;
    int32_t height = 0;
    size_t planeBytes = 0;
};

PlanarExtent PlanarExtentOf(const PixelRect& destination);

// What the host is asked to read into for a destination: unlike PlanarExtentOf, a rectangle
// with no width or no height keeps its other length, so the host still gets the request and
// writes nothing. Empty when the rectangle is inverted, when four planes of it would not fit a
// signed 32-bit size, or when a row's length in bits would not.
std::optional<PlanarExtent> ReadExtentOf(const PixelRect& destination);

// The three colour planes of a table of 256 entries each.
struct ColorTables {
    const uint8_t* red;
    const uint8_t* green;
    const uint8_t* blue;
};

// Gray documents: plane 0 copied into planes 1 and 2. Does nothing when the planes are
// shorter than three planes of planeBytes.
void ExpandGrayPlanes(ByteSpan planes, size_t planeBytes);

// Indexed documents: each index byte looked up in the three tables, into planes 0 to 2. Does
// nothing when the indices or the planes are shorter than planeBytes and three planes.
void ApplyColorTables(ConstByteSpan indices, const ColorTables& tables, ByteSpan planes,
                      size_t planeBytes);

}  // namespace frame_math
