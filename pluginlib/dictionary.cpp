#include "pluginlib/dictionary.h"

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
        if (++i == text.size()) return false;
        switch (text[i]) {
            case u'n': out += u'\n'; break;
            case u't': out += u'\t'; break;
            case u'\\': out += u'\\'; break;
            default: return false;
        }
    }
    return true;
}

bool ParseLine(std::string_view line, Dictionary& entries) {
    std::u16string decoded;
    if (!DecodeUtf8(line, decoded)) return false;
    const size_t equals = decoded.find(u'=');
    if (equals == std::u16string::npos || decoded.compare(0, 4, kKeyPrefix) != 0) return false;
    std::u16string text;
    if (!Unescape(std::u16string_view(decoded).substr(equals + 1), text)) return false;
    return entries.emplace(decoded.substr(0, equals), std::move(text)).second;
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

std::u16string ResolveEntry(const std::u16string& entry, const Dictionary& dictionary) {
    const size_t equals = entry.find(u'=');
    if (entry.compare(0, 4, kKeyPrefix) != 0 || equals == std::u16string::npos) return entry;
    auto found = dictionary.find(entry.substr(0, equals));
    return found != dictionary.end() ? found->second : entry.substr(equals + 1);
}

bool DecodeUtf8(std::string_view text, std::u16string& out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t point = 0;
        char32_t smallest = 0;
        if (lead < 0x80) {
            length = 1, point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, point = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, point = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, point = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        if (point >= 0x10000) {
            point -= 0x10000;
            out += char16_t(0xD800 + (point >> 10));
            out += char16_t(0xDC00 + (point & 0x3FF));
        } else {
            out += char16_t(point);
        }
        i += length;
    }
    return true;
}

}  // namespace pluginlib
