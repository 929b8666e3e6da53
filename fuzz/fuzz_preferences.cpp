// The host's preferences reader over arbitrary bytes: it must reject with a reason or accept,
// never crash, and whatever it accepts must write back to a text that reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/registry/preferences_format.h"

using stand_in::preferences::Entry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Entry> entries;
    std::string reason;
    if (!stand_in::preferences::ReadPreferences(text, entries, reason)) {
        if (reason.empty() || !entries.empty()) __builtin_trap();
        return 0;
    }
    const std::string written = stand_in::preferences::WritePreferences(entries);
    std::vector<Entry> again;
    if (!stand_in::preferences::ReadPreferences(written, again, reason) || again != entries) {
        __builtin_trap();
    }
    return 0;
}
