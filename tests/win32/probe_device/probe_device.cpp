// The probe device behind the five exports of the device library contract and the control
// exports of probe_control.h. No exception leaves an export: the callers are C.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/win32/probe_device/probe_control.h"

namespace {

using probe_device::Call;

// Simulates a device as a small state machine whose calls can be made to fail. Each FWG_ export
// passes its work to Probe, which looks for a due fault, runs the work only when there is none,
// logs the outcome and adds up the time. The ProbeDevice_ exports bypass Probe, so they are
// neither logged nor timed. Both groups share the one ProbeState. Frames are accepted only after
// FWG_Initialize and then a change to the running state.
constexpr int32_t kStatusPointer = static_cast<int32_t>(0x80004003u);          // E_POINTER
constexpr int32_t kStatusInvalidArgument = static_cast<int32_t>(0x80070057u);  // E_INVALIDARG
constexpr int32_t kStatusUnexpected = static_cast<int32_t>(0x8000FFFFu);       // E_UNEXPECTED
constexpr int32_t kStateStopped = 0;

// Stays in the list after it fires, but seen has then passed nth, so it does not fire again.
struct ArmedFault {
    std::string function;
    int32_t nth = 1;
    int32_t status = 0;
    int32_t seen = 0;
};

// callsLogged may exceed log.size(): after 5000 calls the log holds 4096 entries and the counter
// says 5000.
struct ProbeState {
    bool graphBuilt = false;
    int32_t state = kStateStopped;
    uint8_t reportsNtsc = 1;
    std::vector<ArmedFault> faults;
    std::vector<Call> log;
    int32_t callsLogged = 0;
    LONGLONG allTicks = 0;
    LONGLONG showImageTicks = 0;
    int32_t framesShown = 0;
    uint32_t lastFrameSum = 0;
};

ProbeState& State() {
    static ProbeState state;
    return state;
}

LONGLONG Now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

double Seconds(LONGLONG ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(ticks) / double(frequency.QuadPart);
}

// True when an armed fault is due for this call; status then holds its status.
bool FaultDue(const char* function, int32_t& status) {
    bool due = false;
    for (ArmedFault& fault : State().faults) {
        if (fault.function != function) continue;
        // No early exit: every fault armed for this function must count the call. With nth 1 and
        // nth 2 armed together, the first call fires one and the second call the other. If two
        // fall due at once, the one armed first gives the status and the other is used up.
        if (++fault.seen == fault.nth && !due) {
            due = true;
            status = fault.status;
        }
    }
    return due;
}

void Log(const char* function, int32_t argument, int32_t status, bool injected) {
    ProbeState& state = State();
    // Counted before the limit is checked, so calls that are not stored still count.
    ++state.callsLogged;
    if (state.log.size() >= size_t(probe_device::kMostLoggedCalls)) return;
    Call call{};
    // The entry was zeroed and one byte is held back, so the name stays terminated even when cut.
    std::strncpy(call.function, function, sizeof(call.function) - 1);
    call.argument = argument;
    call.status = status;
    call.injected = injected ? 1 : 0;
    state.log.push_back(call);
}

// Runs one device function: fault injection, timing and the log around its body.
template <typename Body>
int32_t Probe(const char* function, int32_t argument, Body body) {
    // The clock starts before the fault search and stops after logging, so the times include that
    // overhead.
    const LONGLONG start = Now();
    int32_t status = kStatusUnexpected;
    try {
        // FaultDue has already put the fault's status in place; skipping the body leaves the
        // device state as it was.
        const bool injected = FaultDue(function, status);
        if (!injected) status = body();
        Log(function, argument, status, injected);
    } catch (...) {
        // Also replaces the status of a body that has finished, for instance when the log cannot
        // grow.
        status = kStatusUnexpected;
    }
    const LONGLONG spent = Now() - start;
    State().allTicks += spent;
    if (std::strcmp(function, device_api::kShowImageName) == 0) State().showImageTicks += spent;
    return status;
}

uint32_t SumOfBytes(const uint8_t* frame, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum += frame[i];
    return sum;
}

}  // namespace

extern "C" {

// A fault on this function makes it answer 0, "not set up".
uint32_t DEVICEAPI FWG_IsGraphActive(uint8_t* isNtsc) {
    return uint32_t(Probe(device_api::kIsGraphActiveName, 0, [&]() -> int32_t {
        ProbeState& state = State();
        // Answering 0 leaves the caller's flag unwritten.
        if (!state.graphBuilt || isNtsc == nullptr) return 0;
        *isNtsc = state.reportsNtsc;
        return 1;
    }));
}

int32_t DEVICEAPI FWG_Initialize(uint8_t* isNtsc) {
    return Probe(device_api::kInitializeName, 0, [&]() -> int32_t {
        // Tested first, so a null pointer does not mark the graph as built.
        if (isNtsc == nullptr) return kStatusPointer;
        State().graphBuilt = true;
        *isNtsc = State().reportsNtsc;
        return device_api::kStatusOk;
    });
}

int32_t DEVICEAPI FWG_ChangeState(int32_t newState) {
    return Probe(device_api::kChangeStateName, newState, [&]() -> int32_t {
        ProbeState& state = State();
        // A missing graph is reported ahead of an invalid state, and either refusal keeps the
        // current state.
        if (!state.graphBuilt) return probe_device::kNotConnected;
        if (newState != kStateStopped && newState != device_api::kStatePaused &&
            newState != device_api::kStateRunning)
            return kStatusInvalidArgument;
        state.state = newState;
        return device_api::kStatusOk;
    });
}

// Reads every byte of the frame, as a device that sends it would.
int32_t DEVICEAPI FWG_ShowImage(const uint8_t* frame) {
    return Probe(device_api::kShowImageName, 0, [&]() -> int32_t {
        ProbeState& state = State();
        // The order decides the status: a null frame gives E_POINTER even when no graph is built.
        if (frame == nullptr) return kStatusPointer;
        if (!state.graphBuilt) return probe_device::kNotConnected;
        if (state.state != device_api::kStateRunning) return probe_device::kNotRunning;
        // The caller's buffer must hold as many lines as the reported standard has, since all of
        // them are read.
        const int lines = state.reportsNtsc ? device_api::kNtscLines : device_api::kPalLines;
        state.lastFrameSum = SumOfBytes(frame, size_t(lines) * device_api::kFrameLineBytes);
        ++state.framesShown;
        return device_api::kStatusOk;
    });
}

int32_t DEVICEAPI FWG_Terminate(void) {
    return Probe(device_api::kTerminateName, 0, []() -> int32_t {
        // Succeeds without a graph too; faults, log and times are kept.
        State().graphBuilt = false;
        State().state = kStateStopped;
        return device_api::kStatusOk;
    });
}

void DEVICEAPI ProbeDevice_Reset(uint8_t isNtsc) {
    try {
        ProbeState& state = State();
        // Replacing the whole state also zeroes the times and frame count; the standard must be
        // set afterwards or the default would overwrite it.
        state = ProbeState{};
        state.reportsNtsc = isNtsc != 0 ? 1 : 0;
    } catch (...) {
    }
}

void DEVICEAPI ProbeDevice_FailCall(const char* function, int32_t nth, int32_t status) {
    try {
        if (function != nullptr) State().faults.push_back({function, nth, status, 0});
    } catch (...) {
    }
}

void DEVICEAPI ProbeDevice_ClearFaults(void) { State().faults.clear(); }

int32_t DEVICEAPI ProbeDevice_Calls(Call* calls, int32_t capacity) {
    const std::vector<Call>& log = State().log;
    // A null array just asks for the count, which can be larger than the number of entries copied.
    if (calls != nullptr)
        for (int32_t i = 0; i < capacity && size_t(i) < log.size(); ++i) calls[i] = log[i];
    return State().callsLogged;
}

void DEVICEAPI ProbeDevice_ClearLog(void) {
    // Armed faults keep the calls they have already counted, and the times run on.
    State().log.clear();
    State().callsLogged = 0;
}

void DEVICEAPI ProbeDevice_Times(probe_device::Times* times) {
    if (times == nullptr) return;
    const ProbeState& state = State();
    times->allSeconds = Seconds(state.allTicks);
    times->showImageSeconds = Seconds(state.showImageTicks);
    times->framesShown = state.framesShown;
    times->lastFrameSum = state.lastFrameSum;
}

}  // extern "C"
