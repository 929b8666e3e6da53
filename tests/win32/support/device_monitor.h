// The device library's monitor window and display output, for tests that look at what they
// paint (PaintClient).
#pragma once

#include <windows.h>

#include "tests/win32/support/window_capture.h"

namespace test_support {

// Dispatches this thread's messages for a while, so that windows it owns paint.
void PumpMessages();

// The monitor window the device library loaded at `library` made; null when it has none.
HWND MonitorWindowOf(HINSTANCE library);
// The same for its display output's window.
HWND DisplayWindowOf(HINSTANCE library);

}  // namespace test_support
