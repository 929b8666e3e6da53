// The tests' DV device filter as a test drives it: loaded from bin/, registered in the test
// prefix under the video input devices, set up and read through its own exports. The device
// library under test finds it through the system device enumerator like any DV device.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/win32/dv_device/dv_device_control.h"

namespace test_support {

class DvDeviceClient {
public:
    // Loads and registers the filter; fails the current test when it cannot.
    DvDeviceClient();
    ~DvDeviceClient();
    DvDeviceClient(const DvDeviceClient&) = delete;
    DvDeviceClient& operator=(const DvDeviceClient&) = delete;

    bool ready() const { return ready_; }

    void Setup(const dv_device::Setup& setup) const { setup_(&setup); }
    std::vector<dv_device::Sample> Samples() const;
    std::vector<uint8_t> LastSample() const;
    std::string States() const;
    int LiveFilters() const { return liveFilters_(); }
    void GoAway() const { goAway_(); }
    int Calls(const char* call) const { return calls_(call); }

    // Waits until at least `count` samples came, for at most `timeoutMs`; gives whether they did.
    bool WaitForSamples(size_t count, DWORD timeoutMs) const;

private:
    HMODULE library_ = nullptr;
    bool ready_ = false;
    dv_device::SetupFn setup_ = nullptr;
    dv_device::SamplesFn samples_ = nullptr;
    dv_device::LastSampleFn lastSample_ = nullptr;
    dv_device::StatesFn states_ = nullptr;
    dv_device::LiveFiltersFn liveFilters_ = nullptr;
    dv_device::GoAwayFn goAway_ = nullptr;
    dv_device::CallsFn calls_ = nullptr;
};

// FNV-1a, as the filter hashes each sample.
uint32_t SampleHash(const std::vector<uint8_t>& bytes);

}  // namespace test_support
