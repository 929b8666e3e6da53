// FireWire.ini's text reader over arbitrary bytes: it must never crash, must count lines as
// LineAtEnd does, and must read a text with CR LF or CR line ends exactly as the same text
// with LF line ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "firewire/settings/ini_text.h"

namespace {

// Every CR LF and every CR alone as LF, worked out without the reader's own line splitting.
std::string WithLfLineEnds(std::string_view text) {
    std::string lf;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lf += text[i] == '\r' ? '\n' : text[i];
    }
    return lf;
}

bool SameEntries(const fwsim::IniText& a, const fwsim::IniText& b) {
    if (a.entries.size() != b.entries.size() || a.problems.size() != b.problems.size())
        return false;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const fwsim::IniEntry& x = a.entries[i];
        const fwsim::IniEntry& y = b.entries[i];
        if (x.section != y.section || x.key != y.key || x.value != y.value || x.line != y.line)
            return false;
    }
    for (size_t i = 0; i < a.problems.size(); ++i) {
        if (a.problems[i].line != b.problems[i].line || a.problems[i].text != b.problems[i].text)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const fwsim::IniText read = fwsim::ParseIniText(text);
    const int lines = fwsim::LineAtEnd(text);
    int previous = 0;
    for (const fwsim::IniEntry& entry : read.entries) {
        if (entry.line <= previous || entry.line > lines || entry.key.empty()) __builtin_trap();
        previous = entry.line;
    }
    for (const fwsim::IniProblem& problem : read.problems) {
        if (problem.line < 1 || problem.line > lines) __builtin_trap();
    }
    const std::string lf = WithLfLineEnds(text);
    if (!SameEntries(read, fwsim::ParseIniText(lf)) || fwsim::LineAtEnd(lf) != lines)
        __builtin_trap();
    return 0;
}
