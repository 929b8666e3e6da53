// Every service operation the host offers a module enters through this gate: the call is
// written to the call log with the step it was made in and the time it took, and fault
// injection decides whether it fails.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "interface/host_interface.h"

namespace stand_in {

// Operation names, as they appear in the call log and as fault injection names them:
//   "handle.new" "handle.dispose" "handle.lock" "handle.unlock"
//   "buffer.allocate" "buffer.lock" "buffer.unlock" "buffer.free"
//   "property.get" "channel.readPixels"
//   "basic.acquire" "basic.release"            (detail: the suite name)
//   "registry.register" "registry.erase" "registry.get"
//   "descriptor.make" "descriptor.free" "descriptor.putInteger" "descriptor.putBoolean"
//   "descriptor.getInteger" "descriptor.getBoolean"   (detail: the four-character key)
//   "plugin.InitializePIExpressDialogs" "plugin.DeinitializePIExpressDialogs"
//   "plugin.PIZGetIndStringPreferred" "plugin.PIZLoadString"
struct CallRecord {
    std::string operation;
    std::string detail;     // e.g. the suite name, the item key, the list id and index
    int32_t result = 0;     // the code or 0/1 for null/non-null results
    bool injected = false;  // a fault made this call fail
    int16_t step = -1;      // the selector of the entry-point call it was made in; -1: none
    double seconds = 0;     // from entering the operation to its result
};

// Makes the nth call (1-based, counted from when the fault is set) of an operation fail:
// pointer results become null, code results become `code`.
struct CallFault {
    std::string operation;
    std::string detail;  // empty: any detail
    int nth = 1;
    int32_t code = -1;    // -1 means the operation's natural failure (null, or -108 for memory)
    bool sticky = false;  // fail every call from the nth on
};

struct GateDecision {
    bool fail = false;
    int32_t code = 0;  // the code to return when failing; -1 asks for the natural failure
};

// operation: one of the names listed in host.h; detail: suite name, item key, list id...
GateDecision EnterCall(const char* operation, const std::string& detail = {});
// Amends the last record with what the operation gave (a code, or 0/1 for null/non-null) and
// the time since it entered.
void NoteResult(int32_t result);

// Four-character code as text, for log details ("frty").
std::string FourCharText(uint32_t code);

// The code a failing operation that reports codes gives when the fault names none.
constexpr int32_t kNaturalFailureCode = host_api::kResultOutOfMemory;
// Resolves a decision's code: the fault's own code, or the natural one. Suite acquisitions
// report all 32 bits; every other operation reports 16.
inline int32_t FailureCode32(const GateDecision& decision) {
    return decision.code == -1 ? kNaturalFailureCode : decision.code;
}
inline int16_t FailureCode(const GateDecision& decision) {
    return static_cast<int16_t>(FailureCode32(decision));
}

// What the log keeps of an operation's answer: a code or count as it is, an address as 1 when
// there is one and 0 when there is none.
inline int32_t NotedResult(int32_t answer) { return answer; }
inline int32_t NotedResult(const void* answer) { return answer != nullptr; }

// Serves one operation the way every service operation is served: it enters the gate under
// its name and the text detail() makes, body(gate) answers it, and the answer is noted as the
// call's result and returned. No exception leaves a service, since it would cross into the
// module: a throw answers onThrow, and a call already entered keeps the record the gate wrote.
// An operation that gives the module nothing has its body answer what the log should keep.
template <typename Detail, typename Body>
std::invoke_result_t<Body&, const GateDecision&> ServeCall(
    const char* operation, Detail detail, std::invoke_result_t<Body&, const GateDecision&> onThrow,
    Body body) noexcept {
    try {
        const GateDecision gate = EnterCall(operation, detail());
        const auto answer = body(gate);
        NoteResult(NotedResult(answer));
        return answer;
    } catch (...) {
        return onThrow;
    }
}

// The same for an operation whose record carries no detail.
template <typename Body>
std::invoke_result_t<Body&, const GateDecision&> ServeCall(
    const char* operation, std::invoke_result_t<Body&, const GateDecision&> onThrow,
    Body body) noexcept {
    return ServeCall(
        operation, [] { return std::string(); }, onThrow, body);
}

// The gate's state is process-wide, like the service tables that call it; the host that is
// running a module owns it while it runs.
void AddGateFault(const CallFault& fault);
void ClearGateFaults();
const std::vector<CallRecord>& GateLog();
void ClearGateLog();
// The selector of the entry-point call in progress, which the records of its calls carry; -1
// between calls.
void SetGateStep(int16_t selector);

}  // namespace stand_in
