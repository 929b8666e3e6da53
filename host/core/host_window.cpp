/*
 * Creates the top-level window and adds up the time it spends disabled. The system reports each
 * change of state as WM_ENABLE; the window procedure finds the object through the window's user
 * data and passes the state to Enabled.
 */
#include "host/core/host_window.h"

namespace stand_in {

namespace {

constexpr wchar_t kWindowClass[] = L"ImagewerkStandInHost";
constexpr wchar_t kWindowTitle[] = L"Imagewerk";
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
// The system's arrow, IDC_ARROW; the macro itself is typed for the ANSI calls in this build.
constexpr WORD kArrowCursor = 32512;

}  // namespace

LRESULT CALLBACK HostWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // An exception must not travel out through the system code that calls this procedure.
    try {
        // Null for messages sent during CreateWindowExW, before the constructor has stored the
        // pointer.
        auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_ENABLE && self) self->Enabled(wParam != FALSE);
        return DefWindowProcW(window, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

void HostWindow::Enabled(bool enabled) {
    // Only a change of state counts: disabled at 2 s, again at 3 s and enabled at 5 s adds 3 s. A
    // span still open is not in the total.
    if (!enabled && !disabled_) {
        disabled_ = true;
        disabledAt_ = Clock::now();
    } else if (enabled && disabled_) {
        disabled_ = false;
        modalSeconds_ += std::chrono::duration<double>(Clock::now() - disabledAt_).count();
    }
}

HostWindow::HostWindow(bool visible) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    // The class stays registered for the process, so a later window finds it here.
    if (!GetClassInfoExW(instance, kWindowClass, &windowClass)) {
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(kArrowCursor));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExW(&windowClass);
    }
    window_ = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, kWindowWidth, kWindowHeight, nullptr, nullptr,
                              instance, nullptr);
    if (!window_) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (visible) {
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
    }
}

HostWindow::~HostWindow() {
    if (window_) DestroyWindow(window_);
}

}  // namespace stand_in
