// Which activation context was active while the library was being loaded. A caller that
// loads it inside its own context (with the Common Controls 6 dependency) is told apart from
// one that loads it with none; the log says which.
#pragma once

#include <string>

namespace fwsim {

// At process attach: only queries the thread's active context, loads nothing.
void ProbeLoadingContext();

// A line for the log.
std::string DescribeLoadingContext();

}  // namespace fwsim
