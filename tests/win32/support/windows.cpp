#include "tests/win32/support/test_support.h"

namespace test_support {

namespace {

struct WindowSearch {
    std::wstring className;
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    if (ClassName(window) != search->className) return TRUE;
    if (!search->caption.empty() && WindowText(window) != search->caption) return TRUE;
    search->found = window;
    return FALSE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
    reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(WindowText(child));
    return TRUE;
}

DWORD WINAPI RunDriver(void* param) {
    try {
        (*static_cast<std::function<void()>*>(param))();
    } catch (...) {
    }
    return 0;
}

constexpr DWORD kPollMs = 50;

}  // namespace

HWND WaitForWindow(const std::wstring& className, const std::wstring& caption, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        WindowSearch search{className, caption, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        Sleep(kPollMs);
    }
}

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    // WM_GETTEXT works across threads where GetWindowText only reads a cached caption.
    SendMessageTimeoutW(window, WM_GETTEXT, WPARAM(1024), LPARAM(text), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
    return text;
}

std::wstring ClassName(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::vector<std::wstring> ChildTexts(HWND dialog) {
    std::vector<std::wstring> texts;
    EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

void ClickButton(HWND dialog, int controlId) {
    HWND button = GetDlgItem(dialog, controlId);
    if (button) SendMessageW(button, BM_CLICK, 0, 0);
}

BackgroundDriver::BackgroundDriver(std::function<void()> driver) : driver_(std::move(driver)) {
    thread_ = CreateThread(nullptr, 0, RunDriver, &driver_, 0, nullptr);
}

// The driver may still be sending a message to a window of this thread (a click that raced
// the end of the modal call): waiting without dispatching would leave both threads waiting
// on each other for ever.
BackgroundDriver::~BackgroundDriver() {
    if (!thread_) return;
    while (MsgWaitForMultipleObjects(1, &thread_, FALSE, INFINITE, QS_ALLINPUT) ==
           WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    CloseHandle(thread_);
}

}  // namespace test_support
