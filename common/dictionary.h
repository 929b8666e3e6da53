// The dictionary of the host's current language: the text for each localisation key. Read by
// PLUGIN.dll for the texts a module is handed and by the host for its commands' names.
//
// The file is UTF-8 text (a leading byte-order mark is allowed), one entry per line, lines
// ended by LF or CR LF:
//
//   # Deutsch
//   $$$/Velmo/Plugin/VideoPreview/NoDevice=Kein Gerät angeschlossen
//
// - A line that is empty or starts with "#" is skipped.
// - Every other line is a key, "=", and the text: the key starts with "$$$/" and holds no
//   "="; the text is the rest of the line, where "\n", "\t" and "\\" stand for a line feed,
//   a tab and a backslash, and no other backslash may appear.
// - No key appears twice. At most 1 MiB in all.
// Any other line makes the whole file unreadable: a half-read dictionary would mix languages
// without anyone noticing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace common {

using Dictionary = std::map<std::wstring, std::wstring>;

constexpr size_t kLargestDictionaryBytes = 1 << 20;
constexpr wchar_t kKeyPrefix[] = L"$$$/";

constexpr int32_t kDictionaryRead = 0;
constexpr int32_t kDictionaryUnreadable = -1;  // cannot be opened or read, or too large

// Gives 0 and the entries, or the 1-based number of the first bad line.
size_t ParseDictionary(std::string_view text, Dictionary& entries);

// Reads and parses the file: kDictionaryRead and the entries, else kDictionaryUnreadable or
// the 1-based number of the first bad line, and no entries.
int32_t ReadDictionaryFile(const std::wstring& path, Dictionary& entries);

// What went wrong with a dictionary file as ReadDictionaryFile reported it ("the dictionary
// file has a bad line 3"); empty when it was read.
std::string DescribeDictionaryReading(int32_t reading);

// A string-table entry as the host shows it: a localisation key "$$$/...=default" becomes
// the dictionary's text for the key, or the default after the first "="; any other entry
// stays as it is.
std::wstring ResolveEntry(const std::wstring& entry, const Dictionary& dictionary);

}  // namespace common
