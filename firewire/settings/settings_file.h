// FireWire.ini's bytes as text. It may be saved as UTF-8, with or without its byte order mark,
// or as UTF-16 with its mark, as Notepad saves "Unicode"; a file too large to be a settings
// file is not read, and the reason says on which line it passes the limit.
#pragma once

#include <cstddef>
#include <string>

namespace fwsim {

constexpr size_t kLongestSettingsFile = 64 * 1024;

// The file's text in UTF-8. False when it is missing, unreadable, too large or no text; the
// reason then says which, completing "FireWire.ini ...".
bool ReadSettingsFile(const std::wstring& path, std::string& text, std::string& reason);

}  // namespace fwsim
