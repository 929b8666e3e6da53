#include "common/display_list.h"

#include <windows.h>

#include "common/utf8_text.h"

namespace common {

namespace {

BOOL CALLBACK AddDisplay(HMONITOR monitor, HDC, LPRECT, LPARAM param) {
    auto displays = reinterpret_cast<std::vector<DisplayInfo>*>(param);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    DisplayInfo display;
    display.number = static_cast<int>(displays->size()) + 1;
    display.deviceName = Utf8(info.szDevice);
    display.left = info.rcMonitor.left;
    display.top = info.rcMonitor.top;
    display.width = info.rcMonitor.right - info.rcMonitor.left;
    display.height = info.rcMonitor.bottom - info.rcMonitor.top;
    display.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    displays->push_back(display);
    return TRUE;
}

}  // namespace

std::vector<DisplayInfo> ListDisplays() {
    std::vector<DisplayInfo> displays;
    EnumDisplayMonitors(nullptr, nullptr, AddDisplay, reinterpret_cast<LPARAM>(&displays));
    return displays;
}

}  // namespace common
