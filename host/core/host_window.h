// The host's real top-level window: the owner of every dialog and message box a module shows.
#pragma once

#include <windows.h>

namespace stand_in {

class HostWindow {
public:
    explicit HostWindow(bool visible);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

}  // namespace stand_in
