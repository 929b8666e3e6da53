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
    return pluginlib::ServeThroughGate(
        "plugin.InitializePIExpressDialogs", kDialogSupportRefused,
        [&](const pluginlib::GateCall& gate) -> int32_t {
            if (gate.fail) return gate.code == -1 ? kDialogSupportRefused : gate.code;
            const auto* suite = static_cast<const host_api::BasicSuite*>(basicSuite);
            if (!suite || !suite->acquireSuite) return kDialogSupportRefused;
            ++openSessions;
            return 0;
        });
}

extern "C" int32_t HOSTAPI DeinitializePIExpressDialogs(const void*) {
    return pluginlib::ServeThroughGate("plugin.DeinitializePIExpressDialogs", 0,
                                       [](const pluginlib::GateCall&) {
                                           if (openSessions > 0) --openSessions;
                                           return int32_t(0);
                                       });
}

extern "C" int32_t HOSTAPI PluginControl_OpenDialogSupport(void) { return openSessions; }
