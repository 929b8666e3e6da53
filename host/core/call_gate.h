// Every service operation the host offers a module enters through this gate: the call is
// written to the call log, and fault injection decides whether it fails.
#pragma once

#include <cstdint>
#include <string>

namespace stand_in {

struct GateDecision {
    bool fail = false;
    int32_t code = 0;  // the code to return when failing; -1 asks for the natural failure
};

// operation: one of the names listed in host.h; detail: suite name, item key, list id...
GateDecision EnterCall(const char* operation, const std::string& detail = {});
// Amends the last record with what the operation gave (a code, or 0/1 for null/non-null).
void NoteResult(int32_t result);

// Four-character code as text, for log details ("frty").
std::string FourCharText(uint32_t code);

}  // namespace stand_in
