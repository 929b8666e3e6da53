// Folder names from the settings file are only ever taken below the library's own folder.
#pragma once

#include <string>
#include <string_view>

namespace fwsim {

// True for a relative folder such as "Frames" or "out\frames": no drive, no leading slash,
// no "." or ".." component, no character Windows gives another meaning (":" "*" "?" ...), no
// component ending in a dot or blank (Windows would drop them), no device name (NUL, COM1,
// COM¹).
bool IsSafeRelativeFolder(std::string_view folder);

// The folder with '/' turned into '\' and without a trailing separator.
std::string NormaliseFolder(std::string_view folder);

}  // namespace fwsim
