// The host's real top-level window: the owner of every dialog and message box a module shows.
// A modal window disables its owner while it is open, so the host window tells how long the
// module's dialogs and message boxes kept the host waiting.
#pragma once

#include <windows.h>

#include <chrono>

namespace stand_in {

class HostWindow {
public:
    explicit HostWindow(bool visible);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND handle() const { return window_; }

    // Seconds the window has been disabled by modal windows it owns, in all.
    double modalSeconds() const { return modalSeconds_; }

private:
    using Clock = std::chrono::steady_clock;
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Enabled(bool enabled);

    HWND window_ = nullptr;
    bool disabled_ = false;
    Clock::time_point disabledAt_;
    double modalSeconds_ = 0;
};

}  // namespace stand_in
