// Which of the system's displays the display output's setting names, and how the log names
// a display. Platform-free.
#pragma once

#include <string>
#include <vector>

#include "common/display_list.h"
#include "firewire/settings/device_settings.h"

namespace fwsim {

inline bool SameDeviceName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The display the setting names among those the system reports now; null when it has none
// such, or when the display has no area.
inline const common::DisplayInfo* ChooseDisplay(const std::vector<common::DisplayInfo>& displays,
                                                const DisplayOutput& wanted) {
    for (const common::DisplayInfo& display : displays) {
        const bool named = wanted.number != 0
                               ? display.number == wanted.number
                               : SameDeviceName(display.deviceName, wanted.deviceName);
        if (named) return display.width > 0 && display.height > 0 ? &display : nullptr;
    }
    return nullptr;
}

// "display 2" or "display \\.\DISPLAY2", as the setting names it.
inline std::string WantedDisplayName(const DisplayOutput& wanted) {
    return "display " + (wanted.number != 0 ? std::to_string(wanted.number) : wanted.deviceName);
}

// "display 2 (\\.\DISPLAY2, 1920x1080 at 0,0)".
inline std::string DescribeDisplay(const common::DisplayInfo& display) {
    return "display " + std::to_string(display.number) + " (" + display.deviceName + ", " +
           std::to_string(display.width) + "x" + std::to_string(display.height) + " at " +
           std::to_string(display.left) + "," + std::to_string(display.top) + ")";
}

}  // namespace fwsim
