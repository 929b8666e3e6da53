// FireWire.log beside the library: a line for every call, with its arguments and status, and
// for everything the library had to say about its settings and outputs.
#pragma once

#include <string>

namespace fwsim {

constexpr wchar_t kLogFileName[] = L"FireWire.log";

// Appends "[process id] text" as one line. A log that cannot be written is not an error of
// the device: the call goes on.
void WriteLogLine(const std::string& text);

}  // namespace fwsim
