#include "host/core/basic_suite.h"

#include "host/base/call_gate.h"
#include "host/base/host_limits.h"
#include "host/core/host_session.h"

namespace stand_in {

namespace {

// A std::string must not be built from null, and the log detail is made before the body can refuse
// a null name.
std::string SuiteName(const char* name) { return name ? name : ""; }

int32_t HOSTAPI AcquireSuite(const char* name, int32_t version, const void** suite) {
    return ServeCall(
        "basic.acquire", [&] { return SuiteName(name); }, int32_t(kHostResultRefused),
        [&](const GateDecision& gate) -> int32_t {
            // Cleared before the checks, so a refused acquire leaves no stale table pointer
            // behind.
            if (suite) *suite = nullptr;
            if (gate.fail) return FailureCode32(gate);
            const std::string suiteName = SuiteName(name);
            Session* session = CurrentSession();
            const void* table =
                suite && name && session ? session->HandOutSuite(suiteName, version) : nullptr;
            if (!table) return kHostResultRefused;
            *suite = table;
            ++session->acquiredSuites[suiteName];
            return 0;
        });
}

int32_t HOSTAPI ReleaseSuite(const char* name, int32_t version) {
    return ServeCall(
        "basic.release", [&] { return SuiteName(name); }, int32_t(kHostResultRefused),
        [&](const GateDecision& gate) -> int32_t {
            if (gate.fail) return FailureCode(gate);
            const std::string suiteName = SuiteName(name);
            Session* session = CurrentSession();
            // The count goes by name alone: after two acquires, two releases succeed and a third
            // is refused.
            if (!session || session->acquiredSuites[suiteName] <= 0 ||
                !session->IsSuiteVersion(suiteName, version))
                return kHostResultRefused;
            --session->acquiredSuites[suiteName];
            return 0;
        });
}

}  // namespace

const host_api::BasicSuite& BasicSuiteTable() {
    static const host_api::BasicSuite suite = {AcquireSuite, ReleaseSuite};
    return suite;
}

}  // namespace stand_in
