#include "firewire/device/device_calls.h"

#include "firewire/library/device_log.h"
#include "firewire/library/device_status.h"
#include "interface/device_library.h"

namespace fwsim {

const char* StandardName(VideoStandard standard) {
    return standard == VideoStandard::kPal ? "PAL" : "NTSC";
}

std::string ByteArgument(const uint8_t* isNtsc) {
    return isNtsc == nullptr ? "null" : "&isNtsc=" + std::to_string(*isNtsc);
}

void LogCall(const std::string& call, int32_t status, const std::string& note) {
    std::string line = call + " -> " + DescribeStatus(status);
    if (!note.empty()) line += "; " + note;
    WriteLogLine(line);
}

void LogGraphActive(const std::string& call, uint32_t answer, const uint8_t* isNtsc) {
    std::string line = call + " -> " + std::to_string(answer);
    if (answer != 0) line += std::string("; isNtsc=") + std::to_string(*isNtsc);
    WriteLogLine(line);
}

}  // namespace fwsim
