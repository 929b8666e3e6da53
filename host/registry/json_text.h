// A strict, bounded JSON reader and the string quoting of the writers. The preferences file is
// the only text the host reads back that a user may have edited, so the reader accepts exactly
// the JSON grammar, bounds every size it allocates for, and says where it stopped.
// Platform-free, so that it can be fuzzed natively.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stand_in::json {

struct Limits {
    size_t maxDepth = 8;           // arrays and objects inside each other
    size_t maxValues = 1 << 17;    // values in the whole text
    size_t maxStringBytes = 4096;  // one string or number, as decoded
};

struct Value {
    enum class Kind { kNull, kBoolean, kNumber, kString, kArray, kObject };

    Kind kind = Kind::kNull;
    bool boolean = false;
    std::string text;  // a string's decoded UTF-8, or a number as written
    std::vector<Value> elements;
    std::vector<std::pair<std::string, Value>> members;  // in the order written, names unique
    size_t offset = 0;                                   // where the value starts in the text
};

// Parses a text that holds exactly one value (whitespace around it allowed). Strings must be
// valid UTF-8 without raw control characters; escapes must be complete and surrogates paired;
// an object must not name a member twice. On failure gives false and a reason that starts with
// the line and column.
bool Parse(std::string_view text, const Limits& limits, Value& root, std::string& reason);

// "line 3, column 7" of a byte offset, both counted from 1.
std::string Position(std::string_view text, size_t offset);

bool IsValidUtf8(std::string_view text);

// Appends the text as a JSON string: quotes, backslashes and control characters escaped, the
// rest (valid UTF-8) as it is.
void AppendQuoted(std::string& out, std::string_view utf8);

}  // namespace stand_in::json
