// Keeps the program serving its windows, such as the device's monitor window, until the
// person closes the last of them.
#pragma once

#include <windows.h>

namespace command_line {

// A visible top-level window of this process other than `except` is open.
bool AnyWindowOpen(HWND except);

// Dispatches messages while a visible top-level window of this process other than `except`
// is open.
void ServeWindowsUntilClosed(HWND except);

}  // namespace command_line
