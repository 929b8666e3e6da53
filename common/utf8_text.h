// UTF-8 and UTF-16 ("wide") text through the system's converters, for the stand-ins' paths,
// messages and text files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace common {

// UTF-8 of wide text; an unpaired surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view text);

// The wide text of well-formed UTF-8, or nothing: malformed, overlong and surrogate sequences
// and code points above U+10FFFF are refused, never guessed at.
std::optional<std::wstring> Wide(std::string_view text);

}  // namespace common
