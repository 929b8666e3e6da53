// What both devices say the same way: the name of a standard, an argument
// and a call with its status in the log.
#pragma once

#include <cstdint>
#include <string>

#include "firewire/library/device_states.h"
#include "firewire/settings/device_settings.h"

namespace fwsim {

const char* StandardName(VideoStandard standard);
// "&isNtsc=1", or "null".
std::string ByteArgument(const uint8_t* isNtsc);
// "call -> status; note".
void LogCall(const std::string& call, int32_t status, const std::string& note);
// "FWG_IsGraphActive(...) -> answer; isNtsc=..." for the log.
void LogGraphActive(const std::string& call, uint32_t answer, const uint8_t* isNtsc);

}  // namespace fwsim
