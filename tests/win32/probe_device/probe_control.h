// The probe device: a FireWire.dll for tests and benchmarks that keeps to the device library
// contract with the least possible work of its own, records every call with the time it took,
// and fails any chosen call on request. The test program reaches it in its own process through
// the control functions below, after loading the same file by its full path.
#pragma once

#include <cstdint>

#include "interface/device_library.h"

namespace probe_device {

// Names of the control exports.
constexpr char kResetName[] = "ProbeDevice_Reset";
constexpr char kFailCallName[] = "ProbeDevice_FailCall";
constexpr char kClearFaultsName[] = "ProbeDevice_ClearFaults";
constexpr char kCallsName[] = "ProbeDevice_Calls";
constexpr char kClearLogName[] = "ProbeDevice_ClearLog";
constexpr char kTimesName[] = "ProbeDevice_Times";

// The status every call fails with before the graph is set up (VFW_E_NOT_CONNECTED).
constexpr int32_t kNotConnected = static_cast<int32_t>(0x80040209u);
// The status of a frame shown while the graph is not running (VFW_E_NOT_RUNNING).
constexpr int32_t kNotRunning = static_cast<int32_t>(0x80040226u);

constexpr int kFunctionNameBytes = 24;
// The log keeps the first calls only, so that a long run stays within bounded memory; the
// times keep counting.
constexpr int kMostLoggedCalls = 4096;

struct Call {
    char function[kFunctionNameBytes];  // "FWG_ChangeState"
    int32_t argument;                   // the state of FWG_ChangeState, else 0
    int32_t status;                     // FWG_IsGraphActive: what it answered
    int32_t injected;                   // 1 when a requested fault made this call fail
};

// Seconds spent inside the device functions since the last reset.
struct Times {
    double allSeconds;
    double showImageSeconds;
    int32_t framesShown;
    uint32_t lastFrameSum;  // the byte sum of the last frame, read whole at every show
};

// isNtsc: the standard the device reports. Tears the graph down and clears faults and log.
using ResetFn = void(DEVICEAPI*)(uint8_t isNtsc);
// The nth call (1-based, counted from now) of the function gives status instead of doing its
// work; for FWG_IsGraphActive the status is the answer (0: not set up).
using FailCallFn = void(DEVICEAPI*)(const char* function, int32_t nth, int32_t status);
using ClearFaultsFn = void(DEVICEAPI*)(void);
// Copies up to capacity calls of the log and gives the number of calls logged.
using CallsFn = int32_t(DEVICEAPI*)(Call* calls, int32_t capacity);
using ClearLogFn = void(DEVICEAPI*)(void);
using TimesFn = void(DEVICEAPI*)(Times* times);

}  // namespace probe_device
