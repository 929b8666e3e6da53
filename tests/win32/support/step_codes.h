// Short names for the entry-point selectors a Win32 test sends and the host results it
// expects, so that tables of steps read as the calls they stand for. A test file takes them
// all with `using namespace step_codes;`.
#pragma once

#include <cstdint>

#include "interface/host_interface.h"

namespace step_codes {

constexpr int16_t kAbout = host_api::kSelectorAbout;
constexpr int16_t kStart = host_api::kSelectorStart;
constexpr int16_t kContinue = host_api::kSelectorContinue;
constexpr int16_t kFinish = host_api::kSelectorFinish;
constexpr int16_t kPrepare = host_api::kSelectorPrepare;

constexpr int16_t kOk = host_api::kResultOk;
constexpr int16_t kMissingService = host_api::kResultMissingService;
constexpr int16_t kOutOfMemory = host_api::kResultOutOfMemory;
constexpr int16_t kContinueEnds = host_api::kResultContinueEnds;
constexpr int16_t kNoLibrary = host_api::kResultDeviceLibraryMissing;

}  // namespace step_codes
