#include "host/core/basic_suite.h"

#include "host/core/call_gate.h"
#include "host/core/host_limits.h"
#include "host/core/host_session.h"

namespace stand_in {

namespace {

int32_t HOSTAPI AcquireSuite(const char* name, int32_t version, const void** suite) {
    try {
        const std::string suiteName = name ? name : "";
        const GateDecision gate = EnterCall("basic.acquire", suiteName);
        if (suite) *suite = nullptr;
        Session* session = CurrentSession();
        const void* table = nullptr;
        int32_t code = 0;
        if (gate.fail)
            code = FailureCode32(gate);
        else if (!suite || !name || !session ||
                 !(table = session->HandOutSuite(suiteName, version)))
            code = kHostResultRefused;
        if (code == 0) {
            *suite = table;
            ++session->acquiredSuites[suiteName];
        }
        NoteResult(code);
        return code;
    } catch (...) {
        return kHostResultRefused;
    }
}

int32_t HOSTAPI ReleaseSuite(const char* name, int32_t version) {
    try {
        const std::string suiteName = name ? name : "";
        const GateDecision gate = EnterCall("basic.release", suiteName);
        Session* session = CurrentSession();
        int32_t code = 0;
        if (gate.fail) {
            code = FailureCode(gate);
        } else if (!session || session->acquiredSuites[suiteName] <= 0 ||
                   !session->IsSuiteVersion(suiteName, version)) {
            code = kHostResultRefused;
        } else {
            --session->acquiredSuites[suiteName];
        }
        NoteResult(code);
        return code;
    } catch (...) {
        return kHostResultRefused;
    }
}

}  // namespace

const host_api::BasicSuite& BasicSuiteTable() {
    static const host_api::BasicSuite suite = {AcquireSuite, ReleaseSuite};
    return suite;
}

}  // namespace stand_in
