// A device frame is already the pixel array of a 24-bit bottom-up BMP; only the two headers
// go in front of it.
#pragma once

#include <array>
#include <cstdint>

namespace fwsim {

constexpr int kBmpHeaderBytes = 54;  // file header 14, info header 40

// The headers of a 720-pixel-wide, `lines`-high 24-bit BMP whose rows need no padding.
std::array<uint8_t, kBmpHeaderBytes> BmpHeadersForFrame(int lines);

}  // namespace fwsim
