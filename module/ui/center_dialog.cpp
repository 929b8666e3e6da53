// Places the dialog over its owner: centred, one caption button to the left, a third of the
// free height down, and kept on the primary screen.
#include <windows.h>

#include <algorithm>

#include "module/ui/preview_dialog_parts.h"

namespace {

RECT ParentClientOnScreen(HWND dialog) {
    HWND parent = GetParent(dialog);
    if (parent == nullptr) parent = GetDesktopWindow();
    RECT client{};
    GetClientRect(parent, &client);
    POINT topLeft{client.left, client.top};
    POINT bottomRight{client.right, client.bottom};
    ClientToScreen(parent, &topLeft);
    ClientToScreen(parent, &bottomRight);
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

int CaptionButtonWidth(HWND dialog) {
    int width = GetSystemMetrics(SM_CXSIZE);
    if ((GetWindowLongA(dialog, GWL_STYLE) & WS_SYSMENU) == 0) width -= width / 3;
    return width;
}

// Only the far edge is clamped: a position off the near edge is kept.
int KeepOnScreen(int position, int length, int screenLength) {
    if (position + length > screenLength) return std::max(0, screenLength - length);
    return position;
}

}  // namespace

void CenterDialog(HWND dialog) {
    const RECT parent = ParentClientOnScreen(dialog);
    RECT window{};
    GetWindowRect(dialog, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;

    int x = parent.left + std::max(0L, (parent.right - parent.left) - width) / 2 -
            CaptionButtonWidth(dialog);
    x = KeepOnScreen(x, width, GetSystemMetrics(SM_CXSCREEN));
    int y = parent.top + std::max(0L, (parent.bottom - parent.top) - height) / 3;
    y = KeepOnScreen(y, height, GetSystemMetrics(SM_CYSCREEN));
    SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER);
}
