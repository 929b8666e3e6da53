#include "host/core/host_window.h"

namespace stand_in {

namespace {

constexpr wchar_t kWindowClass[] = L"ImagewerkStandInHost";
constexpr wchar_t kWindowTitle[] = L"Imagewerk";
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
// The system's arrow, IDC_ARROW; the macro itself is typed for the ANSI calls in this build.
constexpr WORD kArrowCursor = 32512;

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return DefWindowProcW(window, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

void RegisterHostWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    if (GetClassInfoExW(instance, kWindowClass, &windowClass)) return;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = HostWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(kArrowCursor));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
}

}  // namespace

HostWindow::HostWindow(bool visible) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterHostWindowClass(instance);
    window_ = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, kWindowWidth, kWindowHeight, nullptr, nullptr,
                              instance, nullptr);
    if (window_ && visible) {
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
    }
}

HostWindow::~HostWindow() {
    if (window_) DestroyWindow(window_);
}

}  // namespace stand_in
