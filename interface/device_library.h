// The contract of the device library FireWire.dll: five C functions exported by name.
// The module looks each one up at every call; the simulated device implements them.
#pragma once

#include <cstdint>

// The frame constants below are also read by the platform-free code built natively, where
// x86-64 has one calling convention and gcc knows no __cdecl.
#if defined(_WIN32)
#define DEVICEAPI __cdecl
#else
#define DEVICEAPI
#endif

namespace device_api {

constexpr char kLibraryFileName[] = "FireWire.dll";

// DirectShow filter states, as the device library takes them.
constexpr int32_t kStatePaused = 1;
constexpr int32_t kStateRunning = 2;

constexpr int32_t kStatusOk = 0;
constexpr int32_t kStatusFail = static_cast<int32_t>(0x80004005u);  // E_FAIL

constexpr int kFrameWidth = 720;
constexpr int kBytesPerPixel = 3;
constexpr int kFrameLineBytes = kFrameWidth * kBytesPerPixel;  // 2160
constexpr int kNtscLines = 480;
constexpr int kPalLines = 576;

// Names as exported; the module resolves them with GetProcAddress.
constexpr char kIsGraphActiveName[] = "FWG_IsGraphActive";
constexpr char kInitializeName[] = "FWG_Initialize";
constexpr char kChangeStateName[] = "FWG_ChangeState";
constexpr char kShowImageName[] = "FWG_ShowImage";
constexpr char kTerminateName[] = "FWG_Terminate";

// Only the low byte of FWG_IsGraphActive's returned register counts, so the type is declared
// 32 bits wide for the caller and tested through its low byte.
using IsGraphActiveFn = uint32_t(DEVICEAPI*)(uint8_t* isNtsc);
using InitializeFn = int32_t(DEVICEAPI*)(uint8_t* isNtsc);
using ChangeStateFn = int32_t(DEVICEAPI*)(int32_t state);
using ShowImageFn = int32_t(DEVICEAPI*)(const uint8_t* frame);
using TerminateFn = int32_t(DEVICEAPI*)(void);

}  // namespace device_api
