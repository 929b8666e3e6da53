// The library's side of the host's call gate (see plugin_control.h).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "interface/plugin_control.h"

namespace pluginlib {

struct GateCall {
    bool fail = false;
    int32_t code = 0;  // -1: the natural failure
};

void ConnectGate(const PluginCallGate* gate);
GateCall EnterGate(const char* operation, const std::string& detail);
void NoteGateResult(int32_t result);

// Serves one of the library's exports through the host's gate: the call is entered under its
// name and the text detail() makes, body(gate) answers it with a code, and the code is noted
// as the call's result and returned. No exception leaves the library, since it would cross
// into the module: a throw answers onThrow.
template <typename Detail, typename Body>
std::invoke_result_t<Body&, const GateCall&> ServeThroughGate(
    const char* operation, Detail detail, std::invoke_result_t<Body&, const GateCall&> onThrow,
    Body body) noexcept {
    try {
        const GateCall gate = EnterGate(operation, detail());
        const auto code = body(gate);
        NoteGateResult(code);
        return code;
    } catch (...) {
        return onThrow;
    }
}

// The same for an export whose record carries no detail.
template <typename Body>
std::invoke_result_t<Body&, const GateCall&> ServeThroughGate(
    const char* operation, std::invoke_result_t<Body&, const GateCall&> onThrow,
    Body body) noexcept {
    return ServeThroughGate(
        operation, [] { return std::string(); }, onThrow, body);
}

}  // namespace pluginlib
