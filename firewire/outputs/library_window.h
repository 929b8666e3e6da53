// A top-level window of one of the library's own classes, for the outputs that show frames
// (the monitor window, the display output). It is made on the thread that shows the first
// frame and painted by that thread's message loop (the host's), never from inside
// FWG_ShowImage; its owner draws it and may take other messages.
#pragma once

#include <windows.h>

namespace fwsim {

class WindowContent {
public:
    // Covers every pixel of the client area.
    virtual void Paint(HDC dc, const RECT& client) const = 0;
    // Any message but painting's; true when handled, with the message's result.
    virtual bool Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT& result) = 0;

protected:
    ~WindowContent() = default;
};

class LibraryWindow {
public:
    // arrowCursor false: the pointer is hidden over the window.
    LibraryWindow(const wchar_t* className, bool arrowCursor, WindowContent& content)
        : className_(className), arrowCursor_(arrowCursor), content_(content) {}
    ~LibraryWindow();
    LibraryWindow(const LibraryWindow&) = delete;
    LibraryWindow& operator=(const LibraryWindow&) = delete;

    // Makes the window (screen coordinates) unless it is there already, and shows a new one
    // as `show` says (SW_SHOWNOACTIVATE: the host keeps the focus). False with the system's
    // error when it cannot be made.
    bool Ensure(DWORD style, DWORD exStyle, int x, int y, int width, int height, int show);
    HWND handle() const { return window_; }
    // Destroys the window when this thread is its own; at process exit it simply goes.
    void Close();

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    const wchar_t* className_;
    bool arrowCursor_;
    WindowContent& content_;
    HWND window_ = nullptr;
};

}  // namespace fwsim
