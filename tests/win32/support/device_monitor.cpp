#include "tests/win32/support/device_monitor.h"

#include "firewire/monitor_window.h"
#include "tests/win32/support/test_support.h"

namespace test_support {

namespace {

constexpr int kPumpRounds = 20;
constexpr DWORD kPumpRoundMs = 10;

struct WindowSearch {
    HINSTANCE library;
    HWND found;
};

BOOL CALLBACK FindMonitorOf(HWND window, LPARAM param) {
    auto search = reinterpret_cast<WindowSearch*>(param);
    if (ClassName(window) != fwsim::kMonitorWindowClass) return TRUE;
    if (reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)) != search->library)
        return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

void PumpMessages() {
    for (int round = 0; round < kPumpRounds; ++round) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(kPumpRoundMs);
    }
}

HWND MonitorWindowOf(HINSTANCE library) {
    WindowSearch search{library, nullptr};
    EnumWindows(FindMonitorOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

PaintedClient PaintClient(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    PaintedClient painted;
    painted.width = client.right;
    painted.height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = client.right;
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    PrintWindow(window, memory, PW_CLIENTONLY);
    GdiFlush();
    const uint32_t* from = static_cast<const uint32_t*>(bits);
    painted.pixels.assign(from, from + size_t(painted.width) * painted.height);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return painted;
}

}  // namespace test_support
