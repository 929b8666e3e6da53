/*
 * Passes call entries and results to the host's connected callbacks; where a callback is null,
 * calls proceed unfailed and results are dropped.
 */
#include "pluginlib/plugin_gate.h"

namespace pluginlib {

namespace {
PluginCallGate connected{};
}

// The struct is copied, so the caller's may go afterwards; null disconnects both callbacks.
void ConnectGate(const PluginCallGate* gate) { connected = gate ? *gate : PluginCallGate{}; }

GateCall EnterGate(const char* operation, const std::string& detail) {
    GateCall call;
    if (connected.enter) call.fail = connected.enter(operation, detail.c_str(), &call.code) != 0;
    return call;
}

void NoteGateResult(int32_t result) {
    if (connected.noteResult) connected.noteResult(result);
}

}  // namespace pluginlib
