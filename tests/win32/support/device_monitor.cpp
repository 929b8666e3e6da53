/*
 * Finds a device library's windows among the top-level windows of the desktop and lets the calling
 * thread paint. A window counts only when both its class name and its module instance match, so
 * two loaded copies of the library with the same class names are told apart.
 */
#include "tests/win32/support/device_monitor.h"

#include "firewire/outputs/display_window.h"
#include "firewire/outputs/monitor_window.h"
#include "tests/win32/support/test_support.h"

namespace test_support {

namespace {

constexpr int kPumpRounds = 20;
constexpr DWORD kPumpRoundMs = 10;

struct WindowSearch {
    HINSTANCE library;
    const wchar_t* className;
    HWND found;
};

// FALSE ends the enumeration at the first match; with none, found stays null.
BOOL CALLBACK FindWindowOf(HWND window, LPARAM param) {
    auto search = reinterpret_cast<WindowSearch*>(param);
    if (ClassName(window) != search->className) return TRUE;
    if (reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)) != search->library)
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND WindowOfClass(HINSTANCE library, const wchar_t* className) {
    WindowSearch search{library, className, nullptr};
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

void PumpMessages() {
    // Twenty rounds of 10 ms, so at least about 200 ms.
    for (int round = 0; round < kPumpRounds; ++round) {
        DispatchWaitingMessages();
        Sleep(kPumpRoundMs);
    }
}

HWND MonitorWindowOf(HINSTANCE library) {
    return WindowOfClass(library, fwsim::kMonitorWindowClass);
}

HWND DisplayWindowOf(HINSTANCE library) {
    return WindowOfClass(library, fwsim::kDisplayWindowClass);
}

}  // namespace test_support
