/*
 * Cuts the settings text into entries and problem lines. ParseIniText takes one line after another
 * off the front with TakeLine, and ReadLine sorts each into comment, section header, entry or
 * problem. The current section is carried from line to line, so a key belongs to the last header
 * above it. LineAtEnd counts with TakeLine too, so both agree on line numbers.
 */
#include "firewire/settings/ini_text.h"

#include <cctype>

namespace fwsim {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool IsComment(std::string_view line) {
    return line.empty() || line.front() == ';' || line.front() == '#';
}

// Gives false for a line that is no section header.
bool ReadSectionHeader(std::string_view line, std::string& section) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    section = ToLower(Trim(line.substr(1, line.size() - 2)));
    return !section.empty();
}

void ReadLine(std::string_view rawLine, int number, std::string& section, IniText& result) {
    std::string_view line = Trim(rawLine);
    if (IsComment(line)) return;
    if (ReadSectionHeader(line, section)) return;
    // The first '=' splits the line, so a value may itself contain '='. A ';' further on is part
    // of the value, too.
    size_t equals = line.find('=');
    // A line without '=' and one with nothing before it both get an empty key, and so become
    // problems.
    std::string_view key = equals == std::string_view::npos ? "" : Trim(line.substr(0, equals));
    if (key.empty()) {
        result.problems.push_back({number, std::string(line)});
        return;
    }
    result.entries.push_back(
        {section, ToLower(key), std::string(Trim(line.substr(equals + 1))), number});
}

}  // namespace

std::string ToLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

IniText ParseIniText(std::string_view text) {
    // Left in place, the mark would stick to the first line, and a "[device]" there would not be
    // seen as a header.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    IniText result;
    std::string section;
    int number = 0;
    while (!text.empty()) ReadLine(TakeLine(text), ++number, section, result);
    return result;
}

std::string_view TakeLine(std::string_view& text) {
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
        text.remove_prefix(text.size());
    } else {
        // CR LF must go as one line end, or every line number after it would be too high.
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crLf ? 2 : 1));
    }
    return line;
}

int LineAtEnd(std::string_view text) {
    // "a\nb" and "a\n" both give 2, an empty text gives 1.
    int line = 1;
    while (text.find_first_of("\r\n") != std::string_view::npos) {
        TakeLine(text);
        ++line;
    }
    return line;
}

}  // namespace fwsim
