/*
 * Prints the displays as a table with one padded row each, and gives the failure status when there
 * are none.
 */
#include <cstdio>

#include "common/display_list.h"
#include "host/cli/verbs.h"

namespace command_line {

// One line per display, numbered as the device library's `[output] display` setting takes it.
int ListDisplays() {
    // The qualifier is needed: a bare ListDisplays here would name this function itself.
    const std::vector<common::DisplayInfo> displays = common::ListDisplays();
    if (displays.empty()) {
        std::printf("the system reports no display\n");
        return kExitFailure;
    }
    // The widths match those of the row format below and must change together; they are minimums,
    // so longer text shifts the row instead of being cut.
    std::printf("%-3s %-16s %-11s %-13s %s\n", "#", "device", "size", "position", "primary");
    for (const common::DisplayInfo& display : displays) {
        const std::string size =
            std::to_string(display.width) + "x" + std::to_string(display.height);
        const std::string position =
            std::to_string(display.left) + "," + std::to_string(display.top);
        std::printf("%-3d %-16s %-11s %-13s %s\n", display.number, display.deviceName.c_str(),
                    size.c_str(), position.c_str(), display.primary ? "yes" : "no");
    }
    return kExitSuccess;
}

}  // namespace command_line
