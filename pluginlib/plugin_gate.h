// The library's side of the host's call gate (see plugin_control.h).
#pragma once

#include <cstdint>
#include <string>

#include "interface/plugin_control.h"

namespace pluginlib {

struct GateCall {
    bool fail = false;
    int32_t code = 0;  // -1: the natural failure
};

void ConnectGate(const PluginCallGate* gate);
GateCall EnterGate(const char* operation, const std::string& detail);
void NoteGateResult(int32_t result);

}  // namespace pluginlib
