// The displays the system reports, for the device library's display output and the stand-in
// host's `displays` command, which must number them alike.
#pragma once

#include <string>
#include <vector>

namespace common {

struct DisplayInfo {
    int number = 0;          // from 1, in the order the system enumerates its monitors
    std::string deviceName;  // such as \\.\DISPLAY2, in UTF-8
    int left = 0, top = 0;   // on the virtual screen
    int width = 0, height = 0;
    bool primary = false;
};

// Every display attached to the desktop now; empty when the system reports none.
std::vector<DisplayInfo> ListDisplays();

}  // namespace common
