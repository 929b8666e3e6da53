// The size a JPEG or TIFF file declares, read from its leading bytes before any decoder sets out
// to read the pixels, so that a file claiming more than the host opens is refused by its size
// and not by what the decoder makes of it (out of memory, a damaged file). Pure code: no
// Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stand_in {

// How much of a file's start is read for its declared size: a JPEG's frame header may follow
// large metadata segments.
constexpr size_t kDeclaredSizeBytes = 1 << 18;

// The width and height of a JPEG's first frame header (SOFn), when the bytes reach it and it
// gives a height.
bool JpegDeclaredSize(const uint8_t* bytes, size_t length, int64_t& width, int64_t& height);

// The ImageWidth and ImageLength of a TIFF's first image directory, when the bytes hold them.
bool TiffDeclaredSize(const uint8_t* bytes, size_t length, int64_t& width, int64_t& height);

}  // namespace stand_in
