// Pictures of windows: what a window paints in its client area, and the whole window as it is
// on the screen, saved as a PNG for a person to look at.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// A picture, top line first, each pixel as 0x00RRGGBB.
struct PaintedClient {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    COLORREF At(int x, int y) const {
        const uint32_t p = pixels[size_t(y) * width + x];
        return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
    }
};

// A window's client area as the window paints it, whether or not it is in front.
PaintedClient PaintClient(HWND window);
// The whole window, frame included, as the screen shows it now.
PaintedClient ScreenOf(HWND window);

// The window as it is on the screen, saved as bin/screenshots/<name>.png for a person to see.
bool SaveScreenshot(HWND window, const std::wstring& name);

}  // namespace test_support
