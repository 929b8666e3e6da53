/*
 * Holds the call log and the armed faults in one process-wide state and decides, as each call
 * enters, whether it fails. EnterCall appends a record and NoteResult completes the last one, so
 * no other call may enter between the two. There is no locking: callers must take turns.
 */
#include "host/base/call_gate.h"

#include <chrono>
#include <utility>

namespace stand_in {

namespace {

struct ArmedFault {
    CallFault fault;
    int seen = 0;  // matching calls since the fault was armed
};

using Clock = std::chrono::steady_clock;

struct GateState {
    std::vector<CallRecord> log;
    std::vector<ArmedFault> faults;
    int16_t step = -1;
    Clock::time_point lastEntered;  // when the last record's operation entered
};

GateState& State() {
    static GateState state;
    return state;
}

bool Matches(const CallFault& fault, const char* operation, const std::string& detail) {
    return fault.operation == operation && (fault.detail.empty() || fault.detail == detail);
}

}  // namespace

GateDecision EnterCall(const char* operation, const std::string& detail) {
    GateState& state = State();
    const Clock::time_point entered = Clock::now();
    GateDecision decision;
    // Each matching fault counts the call, even after an earlier one has decided it; the first due
    // in arming order gives the code. With nth 3, calls 1 and 2 pass and call 3 fails; call 4
    // fails only if the fault is sticky.
    for (ArmedFault& armed : state.faults) {
        if (!Matches(armed.fault, operation, detail)) continue;
        ++armed.seen;
        const bool due =
            armed.fault.sticky ? armed.seen >= armed.fault.nth : armed.seen == armed.fault.nth;
        if (due && !decision.fail) {
            decision.fail = true;
            decision.code = armed.fault.code;
        }
    }
    CallRecord record;
    record.operation = operation;
    record.detail = detail;
    record.injected = decision.fail;
    // Written before the operation runs, so the record shows the failure even if NoteResult is
    // never reached. The decision itself keeps -1 for the caller to resolve.
    if (decision.fail) record.result = decision.code == -1 ? kNaturalFailureCode : decision.code;
    record.step = state.step;
    state.log.push_back(std::move(record));
    state.lastEntered = entered;
    return decision;
}

void NoteResult(int32_t result) {
    GateState& state = State();
    if (state.log.empty()) return;
    state.log.back().result = result;
    state.log.back().seconds =
        std::chrono::duration<double>(Clock::now() - state.lastEntered).count();
}

std::string FourCharText(uint32_t code) {
    std::string text;
    // Highest byte first: 0x66727479 gives "frty". Unprintable bytes become '?', so the text is
    // four characters long for any code.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

void AddGateFault(const CallFault& fault) { State().faults.push_back({fault, 0}); }

void ClearGateFaults() { State().faults.clear(); }

// This is the live log, not a copy: a later EnterCall may move the records, so references to them
// must not be kept across calls.
const std::vector<CallRecord>& GateLog() { return State().log; }

void ClearGateLog() { State().log.clear(); }

void SetGateStep(int16_t selector) { State().step = selector; }

}  // namespace stand_in
