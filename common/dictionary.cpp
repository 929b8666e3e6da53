/*
 * Turns UTF-8 dictionary text into a map from localisation key to text, and looks string-table
 * entries up in that map. ReadDictionaryFile loads the bytes with ReadAll and passes them to
 * ParseDictionary, which cuts them into lines; ParseLine then decodes a line, checks its key and
 * undoes the escapes in its text. One bad line empties the map, so a caller gets either the
 * complete dictionary or no entries and a number saying what failed.
 */
#include "common/dictionary.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "common/file_handle.h"
#include "common/utf8_text.h"

namespace common {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool Unescape(std::wstring_view text, std::wstring& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\\') {
            out += text[i];
            continue;
        }
        // Steps on to the escaped character; a backslash that ends the text has none, so the text
        // is refused.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case L'n':
                out += L'\n';
                break;
            case L't':
                out += L'\t';
                break;
            case L'\\':
                out += L'\\';
                break;
            default:
                return false;
        }
    }
    return true;
}

bool ParseLine(std::string_view line, Dictionary& entries) {
    const std::optional<std::wstring> decoded = Wide(line);
    if (!decoded) return false;
    const size_t equals = decoded->find(L'=');
    // The first "=" splits the line, so "$$$/A=x=y" gives the key "$$$/A" and the text "x=y".
    if (equals == std::wstring::npos || decoded->compare(0, 4, kKeyPrefix) != 0) return false;
    std::wstring text;
    if (!Unescape(std::wstring_view(*decoded).substr(equals + 1), text)) return false;
    // emplace leaves an existing key alone and reports false, which makes a repeated key a bad
    // line.
    return entries.emplace(decoded->substr(0, equals), std::move(text)).second;
}

// The whole file, when it has at most `largest` bytes.
bool ReadAll(const std::wstring& path, size_t largest, std::string& bytes) {
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // The size is checked before the allocation, and the limit also keeps the length within the
    // DWORD that ReadFile takes.
    if (!file.valid() || !GetFileSizeEx(file.get(), &size) || size.QuadPart > LONGLONG(largest))
        return false;
    bytes.assign(size_t(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file succeeds without a read and yields an empty dictionary.
    return bytes.empty() || (ReadFile(file.get(), &bytes[0], DWORD(bytes.size()), &read, nullptr) &&
                             read == bytes.size());
}

}  // namespace

size_t ParseDictionary(std::string_view text, Dictionary& entries) {
    entries.clear();
    if (text.size() > kLargestDictionaryBytes) return 1;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (!ParseLine(line, entries)) {
            entries.clear();
            return lineNumber;
        }
    }
    return 0;
}

int32_t ReadDictionaryFile(const std::wstring& path, Dictionary& entries) {
    entries.clear();
    std::string bytes;
    if (!ReadAll(path, kLargestDictionaryBytes, bytes)) return kDictionaryUnreadable;
    return int32_t(std::min<size_t>(ParseDictionary(bytes, entries), INT32_MAX));
}

std::string DescribeDictionaryReading(int32_t reading) {
    if (reading == kDictionaryRead) return {};
    if (reading < 0) return "the dictionary file cannot be read, or is larger than 1 MiB";
    return "the dictionary file has a bad line " + std::to_string(reading);
}

std::wstring ResolveEntry(const std::wstring& entry, const Dictionary& dictionary) {
    const size_t equals = entry.find(L'=');
    if (entry.compare(0, 4, kKeyPrefix) != 0 || equals == std::wstring::npos) return entry;
    auto found = dictionary.find(entry.substr(0, equals));
    // The default is returned as written, backslashes included, whereas dictionary texts have
    // already been unescaped.
    return found != dictionary.end() ? found->second : entry.substr(equals + 1);
}

}  // namespace common
