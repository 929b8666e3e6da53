#include "host/core/property_service.h"

#include "host/core/call_gate.h"
#include "host/core/host_limits.h"
#include "host/core/host_session.h"

namespace stand_in {

namespace {

constexpr int16_t kPropertyProcsVersion = 1;

int16_t HOSTAPI GetProperty(uint32_t signature, uint32_t key, int32_t index, int32_t* simpleValue,
                            void** complexValue) {
    try {
        const GateDecision gate =
            EnterCall("property.get", FourCharText(signature) + "/" + FourCharText(key) + "/" +
                                          std::to_string(index));
        if (complexValue) *complexValue = nullptr;
        int16_t code = 0;
        const Session* session = CurrentSession();
        const Document* document = session ? session->binding.document() : nullptr;
        if (gate.fail) {
            code = FailureCode(gate);
        } else if (signature != host_api::kHostSignature || key != host_api::kPropPixelAspect ||
                   index != 0 || !simpleValue || !document) {
            code = kHostResultRefused;
        } else {
            *simpleValue = document->pixelAspect;
        }
        NoteResult(code);
        return code;
    } catch (...) {
        return kHostResultRefused;
    }
}

}  // namespace

const host_api::PropertyProcs& PropertyService() {
    static const host_api::PropertyProcs procs = {kPropertyProcsVersion, 1, GetProperty};
    return procs;
}

}  // namespace stand_in
