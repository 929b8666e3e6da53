// The test side of the probe device (probe_control.h): resets it, arms its faults and reads
// the calls it logged and the time it spent.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/win32/probe_device/probe_control.h"

namespace test_support {

// The probe device of a staged folder, loaded by the same full path the module uses, so that
// both reach the one instance of the library.
class ProbeClient {
public:
    explicit ProbeClient(const std::wstring& libraryPath)
        : library_(LoadLibraryW(libraryPath.c_str())) {
        if (!library_) return;
        reset_ = Find<probe_device::ResetFn>(probe_device::kResetName);
        failCall_ = Find<probe_device::FailCallFn>(probe_device::kFailCallName);
        clearFaults_ = Find<probe_device::ClearFaultsFn>(probe_device::kClearFaultsName);
        calls_ = Find<probe_device::CallsFn>(probe_device::kCallsName);
        clearLog_ = Find<probe_device::ClearLogFn>(probe_device::kClearLogName);
        times_ = Find<probe_device::TimesFn>(probe_device::kTimesName);
    }
    ~ProbeClient() {
        if (library_) FreeLibrary(library_);
    }
    ProbeClient(const ProbeClient&) = delete;
    ProbeClient& operator=(const ProbeClient&) = delete;

    bool loaded() const {
        return reset_ && failCall_ && clearFaults_ && calls_ && clearLog_ && times_;
    }
    void Reset(bool ntsc) {
        if (loaded()) reset_(ntsc ? 1 : 0);
    }
    void FailCall(const std::string& function, int nth, int32_t status) {
        if (loaded()) failCall_(function.c_str(), nth, status);
    }
    void ClearFaults() {
        if (loaded()) clearFaults_();
    }
    void ClearLog() {
        if (loaded()) clearLog_();
    }
    std::vector<probe_device::Call> Calls() const {
        std::vector<probe_device::Call> calls;
        if (!loaded()) return calls;
        calls.resize(probe_device::kMostLoggedCalls);
        const int32_t count = calls_(calls.data(), int32_t(calls.size()));
        calls.resize(std::min<size_t>(size_t(count), calls.size()));
        return calls;
    }
    probe_device::Times Times() const {
        probe_device::Times times{};
        if (loaded()) times_(&times);
        return times;
    }

private:
    template <typename Fn>
    Fn Find(const char* name) {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
    }

    HMODULE library_ = nullptr;
    probe_device::ResetFn reset_ = nullptr;
    probe_device::FailCallFn failCall_ = nullptr;
    probe_device::ClearFaultsFn clearFaults_ = nullptr;
    probe_device::CallsFn calls_ = nullptr;
    probe_device::ClearLogFn clearLog_ = nullptr;
    probe_device::TimesFn times_ = nullptr;
};

}  // namespace test_support
