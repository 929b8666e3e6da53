/*
 * Gets a window's pixels through a 32-bit memory bitmap, either by having the window paint into it
 * or by copying the screen area the window covers. Both ways share Capture, which gives an empty
 * picture when the size is not positive or the bitmap cannot be made. SaveScreenshot takes the
 * screen way and packs the pixels into three bytes each for the PNG writer.
 */
#include "tests/win32/support/window_capture.h"

#include <functional>

#include "host/document/image_writer.h"
#include "tests/win32/support/test_support.h"

namespace test_support {

namespace {

constexpr DWORD kPaintSettleMs = 200;

// A width x height picture of what `draw` puts into a memory device context.
PaintedClient Capture(int width, int height, const std::function<void(HDC)>& draw) {
    PaintedClient painted;
    if (width <= 0 || height <= 0) return painted;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top line first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        draw(memory);
        // GDI may batch drawing calls, so they are flushed before the bits are read directly.
        GdiFlush();
        const uint32_t* from = static_cast<const uint32_t*>(bits);
        painted.width = width;
        painted.height = height;
        // Rows of 32-bit pixels have no padding, so the picture is one run of width times height
        // values. It is copied here because the bits go with the bitmap.
        painted.pixels.assign(from, from + size_t(width) * size_t(height));
        // A bitmap cannot be deleted while it is selected into a device context.
        SelectObject(memory, previous);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return painted;
}

}  // namespace

PaintedClient PaintClient(HWND window) {
    // Starts at zero, so if the call fails the size is 0 x 0 and the picture empty.
    RECT client{};
    GetClientRect(window, &client);
    return Capture(client.right, client.bottom,
                   [&](HDC memory) { PrintWindow(window, memory, PW_CLIENTONLY); });
}

PaintedClient ScreenOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return Capture(r.right - r.left, r.bottom - r.top, [&](HDC memory) {
        HDC screen = GetDC(nullptr);
        // Copies what the screen shows, including another window lying in front.
        BitBlt(memory, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
        ReleaseDC(nullptr, screen);
    });
}

bool SaveScreenshot(HWND window, const std::wstring& name) {
    Sleep(kPaintSettleMs);  // lets the window finish painting
    const PaintedClient shot = ScreenOf(window);
    if (shot.pixels.empty()) return false;
    std::vector<uint8_t> bgr;
    bgr.reserve(shot.pixels.size() * 3);
    for (uint32_t p : shot.pixels) {
        // Lowest byte first gives blue, green, red: 0x00112233 becomes 33, 22, 11.
        bgr.push_back(uint8_t(p & 0xFF));
        bgr.push_back(uint8_t(p >> 8 & 0xFF));
        bgr.push_back(uint8_t(p >> 16 & 0xFF));
    }
    const std::wstring folder = BinDirectory() + L"\\screenshots";
    // The result is ignored because the folder may exist already; if it cannot be made, saving the
    // file fails.
    CreateDirectoryW(folder.c_str(), nullptr);
    const stand_in::BgrImage image{bgr.data(), shot.width, shot.height, shot.width * 3, false};
    std::string error;
    return stand_in::SaveBgrImagePng(image, folder + L"\\" + name + L".png", error);
}

}  // namespace test_support
