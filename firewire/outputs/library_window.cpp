#include "firewire/outputs/library_window.h"

#include "firewire/library/library_files.h"

namespace fwsim {

namespace {

bool RegisterWindowClass(const wchar_t* className, bool arrowCursor, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    if (GetClassInfoExW(LibraryInstance(), className, &windowClass)) return true;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = LibraryInstance();
    windowClass.hCursor =
        arrowCursor ? LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)) : nullptr;
    windowClass.lpszClassName = className;
    return RegisterClassExW(&windowClass) != 0;
}

}  // namespace

LibraryWindow::~LibraryWindow() { Close(); }

// A window can only be destroyed by its own thread.
void LibraryWindow::Close() {
    if (window_ != nullptr && GetWindowThreadProcessId(window_, nullptr) == GetCurrentThreadId())
        DestroyWindow(window_);
}

bool LibraryWindow::Ensure(DWORD style, DWORD exStyle, int x, int y, int width, int height,
                           int show) {
    if (window_ != nullptr) return true;
    if (!RegisterWindowClass(className_, arrowCursor_, &Procedure)) return false;
    // WM_NCCREATE records the window in window_.
    HWND created = CreateWindowExW(exStyle, className_, L"", style, x, y, width, height, nullptr,
                                   nullptr, LibraryInstance(), this);
    if (created == nullptr) return false;
    ShowWindow(window_, show);
    return true;
}

LRESULT LibraryWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    RECT client;
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // Paint covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window_, &paint);
            GetClientRect(window_, &client);
            content_.Paint(dc, client);
            EndPaint(window_, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            GetClientRect(window_, &client);
            content_.Paint(reinterpret_cast<HDC>(wParam), client);
            return 0;
        case WM_SIZE:
            InvalidateRect(window_, nullptr, FALSE);
            return 0;
        case WM_NCDESTROY: {
            HWND window = window_;
            window_ = nullptr;
            return DefWindowProcW(window, message, wParam, lParam);
        }
        default: {
            LRESULT result = 0;
            if (content_.Handle(window_, message, wParam, lParam, result)) return result;
            return DefWindowProcW(window_, message, wParam, lParam);
        }
    }
}

LRESULT CALLBACK LibraryWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == WM_NCCREATE) {
            auto self = static_cast<LibraryWindow*>(
                reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            self->window_ = window;
        }
        auto self = reinterpret_cast<LibraryWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr || self->window_ != window)
            return DefWindowProcW(window, message, wParam, lParam);
        return self->Dispatch(message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

}  // namespace fwsim
