// DirectShow's filter states as the device library takes them in FWG_ChangeState (0 stopped,
// 1 paused, 2 running), and their names for the log.
#pragma once

#include <cstdint>

#include "interface/device_library.h"

namespace fwsim {

constexpr int32_t kStateStopped = 0;

constexpr bool IsKnownState(int32_t state) {
    return state == kStateStopped || state == device_api::kStatePaused ||
           state == device_api::kStateRunning;
}

constexpr const char* StateName(int32_t state) {
    return state == kStateStopped              ? "stopped"
           : state == device_api::kStatePaused ? "paused"
                                               : "running";
}

}  // namespace fwsim
