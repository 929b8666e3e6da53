// The host library's dialog support. Modules set it up around every step; it is refused when
// the host gives no basic suite to reach its services through.
#include "interface/host_interface.h"
#include "interface/plugin_control.h"
#include "pluginlib/plugin_gate.h"

namespace {

constexpr int32_t kDialogSupportRefused = 1;
int32_t openSessions = 0;

}  // namespace

extern "C" int32_t HOSTAPI InitializePIExpressDialogs(const void* basicSuite) {
    try {
        const pluginlib::GateCall gate =
            pluginlib::EnterGate("plugin.InitializePIExpressDialogs", "");
        const auto* suite = static_cast<const host_api::BasicSuite*>(basicSuite);
        int32_t code = 0;
        if (gate.fail)
            code = gate.code == -1 ? kDialogSupportRefused : gate.code;
        else if (!suite || !suite->acquireSuite)
            code = kDialogSupportRefused;
        else
            ++openSessions;
        pluginlib::NoteGateResult(code);
        return code;
    } catch (...) {
        return kDialogSupportRefused;
    }
}

extern "C" int32_t HOSTAPI DeinitializePIExpressDialogs(const void*) {
    try {
        pluginlib::EnterGate("plugin.DeinitializePIExpressDialogs", "");
        if (openSessions > 0) --openSessions;
        pluginlib::NoteGateResult(0);
        return 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t HOSTAPI PluginControl_OpenDialogSupport(void) { return openSessions; }
