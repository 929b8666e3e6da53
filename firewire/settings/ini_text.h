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
// skipped. Lines end in CR LF (Windows), LF (Unix) or CR alone (old Mac editors), alike.
IniText ParseIniText(std::string_view text);

// The first line of text, without its line end, which is taken off text with it.
std::string_view TakeLine(std::string_view& text);

// The number of the line that the end of the text lies in, counted as ParseIniText counts
// lines: one more than the line ends in it.
int LineAtEnd(std::string_view text);

std::string ToLower(std::string_view text);

}  // namespace fwsim
