// The settings file's text, taken apart into "[section]" and "key = value" lines. Nothing
// here knows what the keys mean.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fwsim {

struct IniEntry {
    std::string section;  // lower case, empty before the first section
    std::string key;      // lower case
    std::string value;    // as written, without surrounding blanks
    int line = 0;
};

struct IniProblem {
    int line = 0;
    std::string text;  // the offending line as written
};

struct IniText {
    std::vector<IniEntry> entries;
    std::vector<IniProblem> problems;  // lines that are neither a section nor a key = value
};

// Blank lines and lines starting with ';' or '#' are comments. A UTF-8 byte order mark is
// skipped.
IniText ParseIniText(std::string_view text);

std::string ToLower(std::string_view text);

}  // namespace fwsim
