// The device library's monitor window, for tests that look at what it paints.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace test_support {

// Dispatches this thread's messages for a while, so that windows it owns paint.
void PumpMessages();

// The monitor window the device library loaded at `library` made; null when it has none.
HWND MonitorWindowOf(HINSTANCE library);

// A window's client area as the window paints it, top line first, each pixel as 0x00RRGGBB.
struct PaintedClient {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    COLORREF At(int x, int y) const {
        const uint32_t p = pixels[size_t(y) * width + x];
        return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
    }
};
PaintedClient PaintClient(HWND window);

}  // namespace test_support
