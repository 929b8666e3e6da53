#include "tests/win32/support/device_monitor.h"

#include "firewire/outputs/monitor_window.h"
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
        DispatchWaitingMessages();
        Sleep(kPumpRoundMs);
    }
}

HWND MonitorWindowOf(HINSTANCE library) {
    WindowSearch search{library, nullptr};
    EnumWindows(FindMonitorOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace test_support
