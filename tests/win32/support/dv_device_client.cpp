/*
 * Loads the DV device filter's DLL, looks up its exports, registers it and passes a test's calls
 * on to it. The constructor does all the preparation, and the reading methods ask the filter anew
 * at each call, as nothing is cached here. The exports are called without a check, so a test looks
 * at ready() first: after a failed load they are null.
 */
#include "tests/win32/support/dv_device_client.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include "tests/win32/support/test_support.h"

namespace test_support {

namespace {

template <typename Function>
Function Find(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

using RegisterFn = HRESULT(__stdcall*)();

}  // namespace

DvDeviceClient::DvDeviceClient() {
    const std::wstring path = BinDirectory() + L"\\" + dv_device::kFileName;
    library_ = LoadLibraryW(path.c_str());
    if (library_ == nullptr) {
        ADD_FAILURE() << "cannot load " << Narrow(path) << ": error " << GetLastError();
        return;
    }
    setup_ = Find<dv_device::SetupFn>(library_, dv_device::kSetupName);
    samples_ = Find<dv_device::SamplesFn>(library_, dv_device::kSamplesName);
    lastSample_ = Find<dv_device::LastSampleFn>(library_, dv_device::kLastSampleName);
    states_ = Find<dv_device::StatesFn>(library_, dv_device::kStatesName);
    liveFilters_ = Find<dv_device::LiveFiltersFn>(library_, dv_device::kLiveFiltersName);
    goAway_ = Find<dv_device::GoAwayFn>(library_, dv_device::kGoAwayName);
    calls_ = Find<dv_device::CallsFn>(library_, dv_device::kCallsName);
    auto registerServer = Find<RegisterFn>(library_, "DllRegisterServer");
    if (!setup_ || !samples_ || !lastSample_ || !states_ || !liveFilters_ || !goAway_ || !calls_ ||
        !registerServer) {
        ADD_FAILURE() << "the DV device filter lacks an export";
        return;
    }
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HRESULT registered = registerServer();
    // Only a successful CoInitializeEx is undone. It fails when the thread already has another COM
    // apartment, and registration then runs in that one.
    if (SUCCEEDED(com)) CoUninitialize();
    EXPECT_EQ(registered, S_OK) << "registering the DV device filter";
    ready_ = registered == S_OK;
    // Starts the test from the default settings.
    Setup(dv_device::Setup{});
}

DvDeviceClient::~DvDeviceClient() {
    if (library_ != nullptr) FreeLibrary(library_);
}

std::vector<dv_device::Sample> DvDeviceClient::Samples() const {
    // Samples that come in meanwhile are left for the next call.
    std::vector<dv_device::Sample> samples(size_t(samples_(nullptr, 0)));
    samples_(samples.data(), static_cast<int32_t>(samples.size()));
    return samples;
}

std::vector<uint8_t> DvDeviceClient::LastSample() const {
    // The first call, without a buffer, gives the size; the second fills the buffer. A shorter
    // sample may arrive in between, hence the trimming below.
    std::vector<uint8_t> bytes(size_t(lastSample_(nullptr, 0)));
    const int32_t size = lastSample_(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (size_t(size) < bytes.size()) bytes.resize(size_t(size));
    return bytes;
}

std::string DvDeviceClient::States() const {
    char text[512];
    states_(text, sizeof(text));
    return text;
}

bool DvDeviceClient::WaitForSamples(size_t count, DWORD timeoutMs) const {
    const DWORD start = GetTickCount();
    while (size_t(samples_(nullptr, 0)) < count) {
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(5);
    }
    return true;
}

uint32_t SampleHash(const std::vector<uint8_t>& bytes) {
    uint32_t hash = 2166136261u;
    // The product wraps at 32 bits. No bytes at all give the starting value.
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
    return hash;
}

}  // namespace test_support
