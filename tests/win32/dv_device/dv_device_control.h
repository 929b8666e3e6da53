// The tests' DV device filter, "Test DV Camera and VCR": an in-process COM server that the
// tests register under the video input devices, where Windows lists a 1394 DV device. It
// plays the device's part as DirectShow documents it; through these exports of the same DLL,
// loaded in the test's own process, a test sets how it behaves and reads what it received.
#pragma once

#include <cstdint>

namespace dv_device {

constexpr wchar_t kFileName[] = L"test_dv_device.dll";
constexpr wchar_t kFriendlyName[] = L"Test DV Camera and VCR";

// How the device's input pin states its standard.
enum class FormatKind : int32_t {
    kDvInfo = 0,     // interleaved DV with DVINFO, as the 1394 DV device lists it
    kVideoInfo = 1,  // DV video with a picture of 480 or 576 lines
};

struct Setup {
    int32_t pal = 0;                // the standard the device's format names
    int32_t takesDv = 1;            // 0: a filter of the category that takes no DV at all
    int32_t refusesConnection = 0;  // lists DV but refuses every connection (busy, say)
    FormatKind format = FormatKind::kDvInfo;
    // How long the device takes to cue once paused from stopped: it stays intermediate until
    // then, and until a sample came, as a renderer does.
    int32_t cueMs = 0;
    // A call of the device's ("Receive", "Pause", "EnumPins", ...) that fails with
    // `failWith` from its `failFrom`th time on (1: the first); empty: none.
    char failCall[32] = {};
    int32_t failWith = 0;
    int32_t failFrom = 1;
};

struct Sample {
    uint32_t size = 0;
    int32_t hasTimes = 0;
    int64_t start = 0;
    int64_t stop = 0;
    uint32_t hash = 0;         // FNV-1a of the bytes
    int64_t arrivalTicks = 0;  // QueryPerformanceCounter when Receive was called
};

// Setup resets everything recorded. The calls below are looked up by these names.
using SetupFn = void(__cdecl*)(const Setup* setup);
// The samples received since the setup, at most `most` of them into `samples`; gives how
// many were received in all.
using SamplesFn = int32_t(__cdecl*)(Sample* samples, int32_t most);
// The bytes of the latest sample; gives its size.
using LastSampleFn = int32_t(__cdecl*)(uint8_t* bytes, int32_t size);
// The state changes asked of the device as "pause run stop ...", zero-terminated.
using StatesFn = int32_t(__cdecl*)(char* text, int32_t size);
// Device filters alive in the process (0 once a graph let go of it).
using LiveFiltersFn = int32_t(__cdecl*)();
// The device leaves the bus: the graph is told EC_DEVICE_LOST, samples are refused, and the
// filters the enumerator makes from now on take nothing, until the next setup.
using GoAwayFn = void(__cdecl*)();
// How often a call was made since the setup.
using CallsFn = int32_t(__cdecl*)(const char* call);

constexpr char kSetupName[] = "TestDvDevice_Setup";
constexpr char kSamplesName[] = "TestDvDevice_Samples";
constexpr char kLastSampleName[] = "TestDvDevice_LastSample";
constexpr char kStatesName[] = "TestDvDevice_States";
constexpr char kLiveFiltersName[] = "TestDvDevice_LiveFilters";
constexpr char kGoAwayName[] = "TestDvDevice_GoAway";
constexpr char kCallsName[] = "TestDvDevice_Calls";

}  // namespace dv_device
