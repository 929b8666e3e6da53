// Reads one registration resource ("PIPL" property list) of an export module. Platform-free:
// bytes in, the registration or the reason it is refused out, so that the reader can be
// fuzzed natively. It never reads outside the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "interface/pixel_rect.h"

namespace catalog {

// The kind of module this host's export catalog serves, and the interface it implements.
constexpr uint32_t kExportModuleKind = FourCharCode("KWTR");
constexpr uint16_t kServedInterfaceMajor = 4;
constexpr uint16_t kServedInterfaceMinor = 0;

struct ExportRegistration {
    std::string name;                   // `name`, as stored (code page 1252)
    std::string localisableName;        // `znam`, empty when absent
    std::string entryPoint;             // `wx86`
    std::string enablingRule;           // `enbl`, or the `mode` flags as mode names
    std::vector<int32_t> enabledModes;  // ascending
};

struct RegistrationOutcome {
    bool ok = false;
    std::string reason;  // why the list was refused, when !ok
    ExportRegistration registration;
};

RegistrationOutcome ParseExportRegistration(const uint8_t* bytes, size_t size);

// "KWTR" for FourCharCode("KWTR"); characters outside printable ASCII as "\xNN".
std::string FourCharCodeText(uint32_t code);

}  // namespace catalog
