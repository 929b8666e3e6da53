// The dictionary of the host's current language: the text for each localisation key.
// Platform-free, so that the reader can be tried on any input natively.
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
#include <map>
#include <string>
#include <string_view>

namespace pluginlib {

using Dictionary = std::map<std::u16string, std::u16string>;

constexpr size_t kLargestDictionaryBytes = 1 << 20;
constexpr char16_t kKeyPrefix[] = u"$$$/";

// Gives 0 and the entries, or the 1-based number of the first bad line.
size_t ParseDictionary(std::string_view text, Dictionary& entries);

// A string-table entry as the host shows it: a localisation key "$$$/...=default" becomes
// the dictionary's text for the key, or the default after the first "="; any other entry
// stays as it is.
std::u16string ResolveEntry(const std::u16string& entry, const Dictionary& dictionary);

// Strict UTF-8 to UTF-16: false for malformed, overlong or surrogate sequences.
bool DecodeUtf8(std::string_view text, std::u16string& out);

}  // namespace pluginlib
