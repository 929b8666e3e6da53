/*
 * Both exported entry points go through one Answer, which logs the call, marks a zero data word,
 * runs the probe and only then applies the reply scripted for the selector. The log, the replies,
 * the probe and the Continue counts are globals that last from one command to the next until
 * Recording_Reset clears them. A test scripts replies and a probe first, lets the host call, then
 * reads the log by index.
 */
#include "tests/win32/support/recording_module/recording_module.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

using recording_module::RecordedCall;
using recording_module::Reply;

std::vector<RecordedCall> recorded;
std::map<int16_t, Reply> replies;
// By entry point, since the last Start: Continue calls seen, and how many the Start's reply
// asked for before the rectangle is emptied.
std::map<int, int32_t> continuesSeen;
std::map<int, int32_t> continuesWanted;
recording_module::Probe probe = nullptr;
void* probeContext = nullptr;

void Record(int entryPoint, int16_t selector, void* paramBlock, intptr_t* data, int16_t* result) {
    RecordedCall call{};
    call.entryPoint = entryPoint;
    call.selector = selector;
    call.dataOnEntry = data ? *data : 0;
    call.resultOnEntry = result ? *result : 0;
    // The selector decides which type the block is cast to, so it has to be tested before a field
    // is read. Fields without a source keep the zeros of the initialised record, such as rows and
    // columns in an About call.
    if (selector == host_api::kSelectorAbout) {
        const auto* about = static_cast<const host_api::AboutParamBlock*>(paramBlock);
        call.ownerWindow = about && about->platform ? about->platform->hostWindow : nullptr;
        call.hasBasicSuite = about && about->basicSuite;
    } else if (const auto* block = static_cast<const host_api::ExportParamBlock*>(paramBlock)) {
        call.requested = block->requested;
        call.rows = block->rows;
        call.columns = block->columns;
        call.ownerWindow = block->platform ? block->platform->hostWindow : nullptr;
        call.hasBasicSuite = block->basicSuite != nullptr;
    }
    recorded.push_back(call);
}

// A Start that empties after some Continue calls leaves the count to those calls, whose own
// reply (by default one that empties at once) can only hold the rectangle longer.
bool ShouldEmpty(int entryPoint, int16_t selector, const Reply& reply) {
    if (selector == host_api::kSelectorStart) {
        continuesSeen[entryPoint] = 0;
        // With continuesBeforeEmpty 3 the Start stores 3 and leaves the rectangle alone; default
        // Continue replies then count 1, 2, 3 and the third empties it. A Start that does not
        // empty stores 0, so the Continue reply decides alone.
        continuesWanted[entryPoint] = reply.emptiesRect ? reply.continuesBeforeEmpty : 0;
        return reply.emptiesRect && reply.continuesBeforeEmpty == 0;
    }
    if (selector != host_api::kSelectorContinue || !reply.emptiesRect) return false;
    const int32_t wanted = std::max(continuesWanted[entryPoint], reply.continuesBeforeEmpty);
    return ++continuesSeen[entryPoint] >= wanted;
}

void Answer(int entryPoint, int16_t selector, void* paramBlock, intptr_t* data, int16_t* result) {
    try {
        Record(entryPoint, selector, paramBlock, data, result);
        // Comes after Record, which has to log the word as the host passed it. A word that is
        // already non-zero is kept.
        if (data && *data == 0) *data = recording_module::kDataWordMark + entryPoint;
        // The probe still sees the rectangle as the host requested it, and since the reply is
        // looked up afterwards, one set by the probe counts for this very call.
        if (probe) probe(selector, paramBlock, probeContext);
        auto found = replies.find(selector);
        const Reply reply = found == replies.end() ? Reply{0, 1, 0} : found->second;
        if (selector != host_api::kSelectorAbout && paramBlock &&
            ShouldEmpty(entryPoint, selector, reply))
            static_cast<host_api::ExportParamBlock*>(paramBlock)->requested = {};
        // A scripted result of 0 leaves the host's value as it was instead of writing 0 over it.
        if (result && reply.result != 0) *result = reply.result;
    } catch (...) {
        if (result) *result = host_api::kResultUnexpectedException;
    }
}

}  // namespace

extern "C" {

void HOSTAPI ENTRYPOINT1(int16_t selector, void* paramBlock, intptr_t* data, int16_t* result) {
    Answer(1, selector, paramBlock, data, result);
}

void HOSTAPI ENTRYPOINT2(int16_t selector, void* paramBlock, intptr_t* data, int16_t* result) {
    Answer(2, selector, paramBlock, data, result);
}

void HOSTAPI Recording_Reset(void) {
    recorded.clear();
    replies.clear();
    continuesSeen.clear();
    continuesWanted.clear();
    probe = nullptr;
    probeContext = nullptr;
}

void HOSTAPI Recording_SetReply(int16_t selector, const Reply* reply) {
    if (reply) replies[selector] = *reply;
}

void HOSTAPI Recording_SetProbe(recording_module::Probe newProbe, void* context) {
    probe = newProbe;
    probeContext = context;
}

int32_t HOSTAPI Recording_CallCount(void) { return int32_t(recorded.size()); }

int32_t HOSTAPI Recording_GetCall(int32_t index, RecordedCall* call) {
    // Valid indexes run from 0 to the call count less one, in order of arrival; otherwise `*call`
    // stays untouched.
    if (!call || index < 0 || size_t(index) >= recorded.size()) return 0;
    *call = recorded[size_t(index)];
    return 1;
}
}
