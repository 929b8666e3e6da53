/*
 * Counts this process's visible top-level windows and pumps messages until none but the excepted
 * one is left.
 */
#include "host/cli/open_windows.h"

namespace command_line {

namespace {

constexpr DWORD kCheckEveryMs = 100;

struct WindowCount {
    HWND except;
    int open = 0;
};

BOOL CALLBACK CountWindow(HWND window, LPARAM param) {
    auto* count = reinterpret_cast<WindowCount*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && window != count->except && IsWindowVisible(window))
        ++count->open;
    // TRUE keeps EnumWindows going through the remaining windows.
    return TRUE;
}

}  // namespace

bool AnyWindowOpen(HWND except) {
    WindowCount count{except};
    EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&count));
    return count.open > 0;
}

void ServeWindowsUntilClosed(HWND except) {
    while (AnyWindowOpen(except)) {
        // The timeout makes the loop count again even without a message, since a window of another
        // thread can close without one arriving here.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kCheckEveryMs, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

}  // namespace command_line
