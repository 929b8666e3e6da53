/*
 * Reads UTF-8 text of key=value lines into a map of UTF-16 strings and replaces entries by the
 * text found under their key. Parsing is all or nothing: one bad line empties the map and its
 * number is returned. A look-up cannot fail, because an entry without a match falls back on the
 * text it carries itself.
 */
#include "pluginlib/dictionary.h"

#include "host/core/utf8_sequence.h"

namespace pluginlib {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool Unescape(std::u16string_view text, std::u16string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        // Steps to the character after the backslash; a backslash that ends the text is an error,
        // as is an unknown escape.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case u'n':
                out += u'\n';
                break;
            case u't':
                out += u'\t';
                break;
            case u'\\':
                out += u'\\';
                break;
            default:
                return false;
        }
    }
    return true;
}

bool ParseLine(std::string_view line, Dictionary& entries) {
    std::u16string decoded;
    if (!DecodeUtf8(line, decoded)) return false;
    // The first equals sign splits the line, so the text may contain more of them but the key
    // cannot.
    const size_t equals = decoded.find(u'=');
    if (equals == std::u16string::npos || decoded.compare(0, 4, kKeyPrefix) != 0) return false;
    std::u16string text;
    if (!Unescape(std::u16string_view(decoded).substr(equals + 1), text)) return false;
    // emplace refuses a key that is already present, so a duplicate makes the line bad instead of
    // replacing the earlier text.
    return entries.emplace(decoded.substr(0, equals), std::move(text)).second;
}

}  // namespace

// Gives 0 on success, otherwise the bad line's number counted from 1; text over the size limit
// also gives 1.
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
        // A last line without a newline takes all that is left; npos + 1 would wrap to 0 and the
        // loop would never end.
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

std::u16string ResolveEntry(const std::u16string& entry, const Dictionary& dictionary) {
    const size_t equals = entry.find(u'=');
    if (entry.compare(0, 4, kKeyPrefix) != 0 || equals == std::u16string::npos) return entry;
    auto found = dictionary.find(entry.substr(0, equals));
    // The fallback is returned as written, without the unescaping that dictionary texts have had.
    return found != dictionary.end() ? found->second : entry.substr(equals + 1);
}

bool DecodeUtf8(std::string_view text, std::u16string& out) {
    using namespace stand_in::utf8;
    out.clear();
    for (size_t at = 0; at < text.size();) {
        const Sequence sequence = ReadSequence(text, at);
        if (sequence.length == 0) return false;
        if (sequence.point >= kFirstSupplementary) {
            // Such a point needs a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D
            // and lower ten bits 0x200 give D83D DE00.
            const char32_t beyond = sequence.point - kFirstSupplementary;
            out += char16_t(kHighSurrogateFirst + (beyond >> 10));
            out += char16_t(kLowSurrogateFirst + (beyond & 0x3FF));
        } else {
            out += char16_t(sequence.point);
        }
        at += sequence.length;
    }
    return true;
}

}  // namespace pluginlib
