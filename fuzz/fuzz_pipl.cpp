// The host's reader of registration resources over arbitrary bytes: any module file in the
// plug-ins folder supplies them. It must accept or refuse with a reason, never read outside
// the bytes, and whatever it accepts must name an entry point and only modes the host knows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/catalog/enabling_rule.h"
#include "host/catalog/pipl_parser.h"

namespace {

bool KnownModesAscending(const std::vector<int32_t>& modes) {
    for (int32_t mode : modes)
        if (catalog::ModeNameList({mode}).empty()) return false;
    return std::adjacent_find(modes.begin(), modes.end(),
                              [](int32_t a, int32_t b) { return a >= b; }) == modes.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const catalog::RegistrationOutcome outcome = catalog::ParseExportRegistration(data, size);
    if (outcome.ok != outcome.reason.empty()) __builtin_trap();
    if (outcome.ok && (outcome.registration.entryPoint.empty() ||
                       !KnownModesAscending(outcome.registration.enabledModes)))
        __builtin_trap();

    // The same bytes as an enabling expression on their own.
    std::vector<int32_t> modes;
    std::string reason;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool admitted = catalog::EvaluateEnablingExpression(text, modes, reason);
    if (admitted != reason.empty()) __builtin_trap();
    if (admitted && (modes.empty() || !KnownModesAscending(modes))) __builtin_trap();
    return 0;
}
