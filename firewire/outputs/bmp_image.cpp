#include "firewire/outputs/bmp_image.h"

#include <windows.h>

#include <cstring>

#include "interface/device_library.h"

namespace fwsim {

namespace {

constexpr LONG kPixelsPerMetre = 2835;  // 72 dots per inch
constexpr WORD kBitmapMark = 'B' | 'M' << 8;
static_assert(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) == kBmpHeaderBytes,
              "the platform's headers are the file's");
static_assert(device_api::kFrameLineBytes % 4 == 0, "BMP rows would need padding");

}  // namespace

std::array<uint8_t, kBmpHeaderBytes> BmpHeadersForFrame(int lines) {
    const DWORD pixelBytes = static_cast<DWORD>(lines) * device_api::kFrameLineBytes;
    BITMAPFILEHEADER file{};
    file.bfType = kBitmapMark;
    file.bfSize = kBmpHeaderBytes + pixelBytes;
    file.bfOffBits = kBmpHeaderBytes;

    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = device_api::kFrameWidth;
    info.biHeight = lines;  // positive: the first line stored is the bottom one
    info.biPlanes = 1;
    info.biBitCount = 8 * device_api::kBytesPerPixel;
    info.biCompression = BI_RGB;
    info.biSizeImage = pixelBytes;
    info.biXPelsPerMeter = kPixelsPerMetre;
    info.biYPelsPerMeter = kPixelsPerMetre;

    // Both structures are laid out as the file is, little-endian and unpadded.
    std::array<uint8_t, kBmpHeaderBytes> headers{};
    std::memcpy(headers.data(), &file, sizeof(file));
    std::memcpy(headers.data() + sizeof(file), &info, sizeof(info));
    return headers;
}

}  // namespace fwsim
