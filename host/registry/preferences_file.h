// The file operations behind the preferences file: a bounded whole-file read, an atomic
// replace, and keeping a damaged file aside without ever writing over another file.
#pragma once

#include <cstddef>
#include <string>

namespace stand_in::preferences {

enum class ReadOutcome { kRead, kAbsent, kUnreadable, kTooLarge };

// kAbsent when neither the file nor its folder exists; error holds the system's text for
// kUnreadable.
ReadOutcome ReadWholeFile(const std::wstring& path, size_t maxBytes, std::string& contents,
                          std::string& error);

// Writes "<path>.new", flushes it to disk and moves it over path.
bool ReplaceFileAtomically(const std::wstring& path, const std::string& contents,
                           std::string& error);

constexpr int kMaxDamagedCopies = 100;

// Renames path to the first free "<path>.damaged-<n>" (n from 1 to kMaxDamagedCopies), never
// replacing a file.
bool KeepAside(const std::wstring& path, std::wstring& asidePath, std::string& error);

}  // namespace stand_in::preferences
