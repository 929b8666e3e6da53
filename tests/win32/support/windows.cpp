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
    if (!IsShownWindowOfThisProcess(window, search->className)) return TRUE;
    if (!search->caption.empty() && WindowText(window) != search->caption) return TRUE;
    search->found = window;
    // FALSE ends the enumeration at the first match, so the caller looks at `found` and not at
    // what EnumWindows returns.
    return FALSE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
    reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(WindowText(child));
    return TRUE;
}

DWORD WINAPI RunDriver(void* param) {
    // An exception leaving a thread's function would end the whole test program, so a driver that
    // throws just stops early.
    try {
        (*static_cast<std::function<void()>*>(param))();
    } catch (...) {
    }
    return 0;
}

constexpr DWORD kPollMs = 50;

}  // namespace

bool IsShownWindowOfThisProcess(HWND window, const std::wstring& className) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid == GetCurrentProcessId() && IsWindowVisible(window) &&
           ClassName(window) == className;
}

HWND WaitForWindow(const std::wstring& className, const std::wstring& caption, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        WindowSearch search{className, caption, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        // Checked after the search, so a timeout of 0 still looks once.
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        Sleep(kPollMs);
    }
}

std::wstring WindowText(HWND window) {
    // WM_GETTEXT works across threads where GetWindowText only reads a cached caption. A text
    // of any length (a log pane's) is read whole.
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length);
    std::vector<wchar_t> text(size_t(length) + 1024, L'\0');
    SendMessageTimeoutW(window, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()),
                        SMTO_ABORTIFHUNG, 2000, nullptr);
    return text.data();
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
    // Sending waits until the click is handled; if that opens a modal box, the caller is held
    // until the box closes.
    if (button) SendMessageW(button, BM_CLICK, 0, 0);
}

BackgroundDriver::BackgroundDriver(std::function<void()> driver) : driver_(std::move(driver)) {
    // The thread works on the member itself, not on a copy, so the object has to stay alive until
    // its destructor has joined the thread.
    thread_ = CreateThread(nullptr, 0, RunDriver, &driver_, 0, nullptr);
}

// Kernel handles are multiples of 4; the probe stops well past the highest a test uses.
// Wine's GetProcessHandleCount answers 0, hence the probe.
constexpr ULONG_PTR kHighestHandleProbed = 0x8000;
int CountKernelHandles() {
    DWORD reported = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &reported) && reported > 0) return int(reported);
    int count = 0;
    DWORD flags = 0;
    for (ULONG_PTR value = 4; value < kHighestHandleProbed; value += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    return count;
}

void DispatchWaitingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The driver may still be sending a message to a window of this thread (a click that raced
// the end of the modal call): waiting without dispatching would leave both threads waiting
// on each other for ever.
BackgroundDriver::~BackgroundDriver() {
    if (!thread_) return;
    // With one handle, WAIT_OBJECT_0 means the thread has ended and the value after it that
    // messages are waiting. These are dispatched and the wait begins again.
    while (MsgWaitForMultipleObjects(1, &thread_, FALSE, INFINITE, QS_ALLINPUT) ==
           WAIT_OBJECT_0 + 1)
        DispatchWaitingMessages();
    CloseHandle(thread_);
}

DialogPoller::DialogPoller(std::function<void(HWND)> visit, DWORD intervalMs)
    : visit_(std::move(visit)), driver_([this, intervalMs] {
          // The thread starts while `driver_` is being initialised, which works because `visit_`
          // and `stop_` are declared before it. At the end `stop_` is set first, then the join may
          // last through one more sleep.
          while (!stop_) {
              EnumWindows(Visit, reinterpret_cast<LPARAM>(this));
              Sleep(intervalMs);
          }
      }) {}

BOOL CALLBACK DialogPoller::Visit(HWND window, LPARAM param) {
    auto* self = reinterpret_cast<DialogPoller*>(param);
    if (IsShownWindowOfThisProcess(window, kDialogClass)) self->visit_(window);
    return TRUE;
}

}  // namespace test_support
