#include "firewire/bmp_image.h"

#include "interface/device_library.h"

namespace fwsim {

namespace {

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;
constexpr int kPixelsPerMetre = 2835;  // 72 dots per inch
static_assert(device_api::kFrameLineBytes % 4 == 0, "BMP rows would need padding");

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::array<uint8_t, kBmpHeaderBytes> BmpHeadersForFrame(int lines) {
    std::array<uint8_t, kBmpHeaderBytes> headers{};
    uint32_t pixelBytes = static_cast<uint32_t>(lines) * device_api::kFrameLineBytes;
    uint8_t* file = headers.data();
    file[0] = 'B';
    file[1] = 'M';
    PutLittleEndian(file + 2, kBmpHeaderBytes + pixelBytes, 4);
    PutLittleEndian(file + 10, kBmpHeaderBytes, 4);

    uint8_t* info = file + kFileHeaderBytes;
    PutLittleEndian(info, kInfoHeaderBytes, 4);
    PutLittleEndian(info + 4, device_api::kFrameWidth, 4);
    PutLittleEndian(info + 8, static_cast<uint32_t>(lines), 4);  // positive: bottom-up
    PutLittleEndian(info + 12, 1, 2);                            // planes
    PutLittleEndian(info + 14, 8 * device_api::kBytesPerPixel, 2);
    PutLittleEndian(info + 20, pixelBytes, 4);
    PutLittleEndian(info + 24, kPixelsPerMetre, 4);
    PutLittleEndian(info + 28, kPixelsPerMetre, 4);
    return headers;
}

}  // namespace fwsim
