// Reads a module's string table and turns its texts into what a module is handed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace pluginlib {

// String id of the module's string table, or nothing when the module has no such string.
std::optional<std::wstring> LoadTableString(HINSTANCE module, int64_t id);

// ANSI text in code page 1252; characters it lacks become "?".
std::string ToAnsi(const std::wstring& text);

}  // namespace pluginlib
