// The system's own text for an error code or an HRESULT, for the stand-ins' reports.
#pragma once

#include <cstdint>
#include <string>

namespace common {

// "Access denied (error 5)", "Call failed (0x80004005)", in UTF-8: the system's text without
// its closing full stop, then the code. Just "error 193" when the system has no text, or only
// one with places for inserts ("Bad EXE format for %1."), which reads as no sentence without
// them.
std::string DescribeSystemError(uint32_t code);

}  // namespace common
