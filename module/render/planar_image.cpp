/*
 * Sizes the planar picture and fills its colour planes from gray or indexed pixels. The two extent
 * functions turn a destination rectangle into width, height and bytes per plane, sharing one size
 * limit but differing on empty rectangles. The two fill functions take a plane size, check it
 * against the buffer lengths and write the colour planes one after another, leaving the
 * transparency plane alone. No state is kept between calls.
 */
#include "module/render/planar_image.h"

#include <cstring>
#include <limits>

namespace frame_math {
namespace {

constexpr int64_t kMaxPlanarBytes = std::numeric_limits<int32_t>::max();
constexpr int64_t kBitsPerSample = 8;

// Each length alone is checked first, so that their product cannot overflow.
bool FitsPlanes(int64_t width, int64_t height) {
    return width <= kMaxPlanarBytes && height <= kMaxPlanarBytes &&
           width * height <= kMaxPlanarBytes / kPlaneCount;
}

// Dividing avoids the overflow that planeBytes * planes could have, and rounding down loses
// nothing: 11 bytes hold three planes of 3, while planes of 4 are refused because 11 / 3 is 3.
bool HoldsPlanes(size_t available, size_t planeBytes, int planes) {
    return planeBytes <= available / planes;
}

uint32_t LoadWord(const uint8_t* p) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

void StoreWord(uint8_t* p, uint32_t word) { std::memcpy(p, &word, sizeof word); }

// The byte of each of four table entries that belongs to one plane, gathered into one word
// in pixel order (both targets are little-endian: the first pixel is the low byte), so that
// four pixels cost one store per plane.
uint32_t GatherPlane(const uint32_t (&entries)[4], int shift) {
    return ((entries[0] >> shift) & 0xFFu) | (((entries[1] >> shift) & 0xFFu) << 8) |
           (((entries[2] >> shift) & 0xFFu) << 16) | (((entries[3] >> shift) & 0xFFu) << 24);
}

}  // namespace

PlanarExtent PlanarExtentOf(const PixelRect& destination) {
    const int64_t width = int64_t{destination.right} - destination.left;
    const int64_t height = int64_t{destination.bottom} - destination.top;
    if (width <= 0 || height <= 0 || !FitsPlanes(width, height)) return PlanarExtent{};
    return PlanarExtent{static_cast<int32_t>(width), static_cast<int32_t>(height),
                        static_cast<size_t>(width * height)};
}

std::optional<PlanarExtent> ReadExtentOf(const PixelRect& destination) {
    const int64_t width = int64_t{destination.right} - destination.left;
    const int64_t height = int64_t{destination.bottom} - destination.top;
    // The row limit of 268435455 pixels matters only for heights 0 and 1, since two rows longer
    // than that already exceed the 536870911 bytes allowed for a plane.
    if (width < 0 || height < 0 || !FitsPlanes(width, height) ||
        width > kMaxPlanarBytes / kBitsPerSample) {
        return std::nullopt;
    }
    return PlanarExtent{static_cast<int32_t>(width), static_cast<int32_t>(height),
                        static_cast<size_t>(width * height)};
}

void ExpandGrayPlanes(ByteSpan planes, size_t planeBytes) {
    if (!HoldsPlanes(planes.size, planeBytes, kColorPlaneCount) || planeBytes == 0) return;
    std::memcpy(planes.data + planeBytes, planes.data, planeBytes);
    std::memcpy(planes.data + 2 * planeBytes, planes.data, planeBytes);
}

void ApplyColorTables(ConstByteSpan indices, const ColorTables& tables, ByteSpan planes,
                      size_t planeBytes) {
    if (indices.size < planeBytes || !HoldsPlanes(planes.size, planeBytes, kColorPlaneCount) ||
        planeBytes == 0) {
        return;
    }
    // One word per index holding its red, green and blue bytes: one table load per pixel.
    uint32_t combined[kColorTableEntries];
    for (int k = 0; k < kColorTableEntries; ++k) {
        // Red 0x10, green 0x20 and blue 0x30 give 0x302010, so the shifts 0, 8 and 16 used below
        // pick them out again.
        combined[k] = uint32_t{tables.red[k]} | (uint32_t{tables.green[k]} << 8) |
                      (uint32_t{tables.blue[k]} << 16);
    }
    uint8_t* red = planes.data;
    uint8_t* green = planes.data + planeBytes;
    uint8_t* blue = planes.data + 2 * planeBytes;
    const uint8_t* index = indices.data;
    size_t i = 0;
    // Written as a sum because planeBytes - 4 would wrap for fewer than four bytes. Of 10 bytes,
    // two rounds do 0 to 7 and the tail loop does 8 and 9.
    for (; i + 4 <= planeBytes; i += 4) {
        // The four indices are read before anything is stored at their positions, so the indices
        // may be plane 0 itself.
        const uint32_t four = LoadWord(index + i);
        const uint32_t entries[4] = {combined[four & 0xFFu], combined[(four >> 8) & 0xFFu],
                                     combined[(four >> 16) & 0xFFu], combined[four >> 24]};
        StoreWord(red + i, GatherPlane(entries, 0));
        StoreWord(green + i, GatherPlane(entries, 8));
        StoreWord(blue + i, GatherPlane(entries, 16));
    }
    for (; i < planeBytes; ++i) {
        const uint32_t entry = combined[index[i]];
        red[i] = static_cast<uint8_t>(entry);
        green[i] = static_cast<uint8_t>(entry >> 8);
        blue[i] = static_cast<uint8_t>(entry >> 16);
    }
}

}  // namespace frame_math
