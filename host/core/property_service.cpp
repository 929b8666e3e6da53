#include "host/core/property_service.h"

#include "host/base/call_gate.h"
#include "host/base/host_limits.h"
#include "host/core/host_session.h"

namespace stand_in {

namespace {

constexpr int16_t kPropertyProcsVersion = 1;

std::string PropertyText(uint32_t signature, uint32_t key, int32_t index) {
    return FourCharText(signature) + "/" + FourCharText(key) + "/" + std::to_string(index);
}

int16_t HOSTAPI GetProperty(uint32_t signature, uint32_t key, int32_t index, int32_t* simpleValue,
                            void** complexValue) {
    return ServeCall(
        "property.get", [&] { return PropertyText(signature, key, index); }, kHostResultRefused,
        [&](const GateDecision& gate) -> int16_t {
            // Cleared before any check, so the caller finds null here after a failure or refusal
            // too.
            if (complexValue) *complexValue = nullptr;
            const Session* session = CurrentSession();
            const Document* document = session ? session->binding.document() : nullptr;
            // A failure asked for by the gate comes before the checks below, so its code wins even
            // for an unknown property.
            if (gate.fail) return FailureCode(gate);
            // Without a current session or a bound document the query is refused, and simpleValue
            // stays untouched.
            if (signature != host_api::kHostSignature || key != host_api::kPropPixelAspect ||
                index != 0 || !simpleValue || !document)
                return kHostResultRefused;
            *simpleValue = document->pixelAspect;
            return 0;
        });
}

}  // namespace

const host_api::PropertyProcs& PropertyService() {
    static const host_api::PropertyProcs procs = {kPropertyProcsVersion, 1, GetProperty};
    return procs;
}

}  // namespace stand_in
