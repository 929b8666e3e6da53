// The verbs of imagewerk-host that keep one session open: the editor window, and following a
// file as it is saved. Each returns the program's exit status.
#pragma once

#include "host/cli/options.h"

namespace command_line {

// The command a followed file is sent with.
constexpr char kFollowCommandName[] = "Send Video Preview to Device";

// watch FILE: sends the file now and again every time it is saved, until Ctrl+C.
int WatchFile(const Options& options);

}  // namespace command_line
