// Where the lines a command makes go: the console for the command line, the log pane for the
// editor window.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace command_line {

using LineSink = std::function<void(const std::string& line)>;

inline void PrintLine(const std::string& line) { std::printf("%s\n", line.c_str()); }

}  // namespace command_line
