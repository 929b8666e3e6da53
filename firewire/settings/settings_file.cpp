/*
 * Opens a settings file, reads no more than kLongestSettingsFile bytes of it and turns them into
 * UTF-8 text. ReadSettingsFile deals with the handle and the size limit, then hands the bytes to
 * SettingsTextOf, which picks the decoding from the first two bytes. A step that fails returns
 * false with its reason, and the steps after it do not run.
 */
#include "firewire/settings/settings_file.h"

#include <windows.h>

#include "common/file_handle.h"
#include "common/utf8_text.h"
#include "firewire/settings/ini_text.h"

namespace fwsim {

namespace {

constexpr char kLittleEndianMark[] = "\xFF\xFE";
constexpr char kBigEndianMark[] = "\xFE\xFF";

bool StartsWith(const std::string& bytes, const char (&mark)[3]) {
    // A file of one byte or none compares unequal here, so it falls through to the plain text
    // path.
    return bytes.compare(0, 2, mark, 2) == 0;
}

// UTF-16 after its two-byte mark, in the byte order the mark gives.
bool Utf16Text(const std::string& bytes, bool bigEndian, std::string& text, std::string& reason) {
    // The mark itself is two bytes, so the whole size is odd exactly when the text after it is.
    if (bytes.size() % 2 != 0) {
        reason = "is UTF-16 with an odd number of bytes, cut in the middle of a character";
        return false;
    }
    // The caller has matched the mark, so the size is at least 2 and the subtraction cannot wrap.
    // A file holding the mark alone gives empty text.
    std::wstring wide((bytes.size() - 2) / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        // Unsigned, because a byte above 0x7F taken as a negative char would fill the upper bits
        // of the combined unit. Little-endian E9 01 gives 0x01 << 8 | 0xE9 = 0x01E9.
        const auto first = static_cast<unsigned char>(bytes[2 + 2 * i]);
        const auto second = static_cast<unsigned char>(bytes[3 + 2 * i]);
        wide[i] = static_cast<wchar_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    text = common::Utf8(wide);
    return true;
}

// The text of a settings file's bytes in UTF-8; false with the reason when they are no text.
bool SettingsTextOf(const std::string& bytes, std::string& text, std::string& reason) {
    if (StartsWith(bytes, kLittleEndianMark)) return Utf16Text(bytes, false, text, reason);
    if (StartsWith(bytes, kBigEndianMark)) return Utf16Text(bytes, true, text, reason);
    // UTF-16 saved without its mark ends up here: its Latin letters each carry a zero byte.
    const size_t nul = bytes.find('\0');
    if (nul != std::string::npos) {
        reason = "holds a NUL byte in line " + std::to_string(LineAtEnd(bytes.substr(0, nul))) +
                 ", which no text has (save it as UTF-8, or as UTF-16 with its byte order mark)";
        return false;
    }
    text = bytes;
    return true;
}

}  // namespace

bool ReadSettingsFile(const std::wstring& path, std::string& text, std::string& reason) {
    common::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        reason = missing ? "was not found beside the library"
                         : "could not be opened (error " + std::to_string(error) + ")";
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        reason = "could not be read (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Compared in 64 bits before any narrowing, so the later casts to size_t and DWORD cannot cut
    // the size. A file of exactly 65536 bytes still passes.
    const bool tooLarge = uint64_t(size.QuadPart) > kLongestSettingsFile;
    // Of a file too large only the part up to the limit is read, to name the line it passes.
    std::string bytes(tooLarge ? kLongestSettingsFile : size_t(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file skips the read and succeeds with empty text; a read shorter than the size
    // asked for counts as a failure.
    if (!bytes.empty() && (!ReadFile(file.get(), &bytes[0], DWORD(bytes.size()), &read, nullptr) ||
                           read != bytes.size())) {
        reason = "could not be read (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    if (tooLarge) {
        std::string start;
        std::string ignored;
        reason = "is larger than " + std::to_string(kLongestSettingsFile) + " bytes";
        // Decoded into a local string, so the caller's text stays untouched. If the part read is
        // no text, the reason goes without a line number.
        if (SettingsTextOf(bytes, start, ignored))
            reason += " (the limit falls in line " + std::to_string(LineAtEnd(start)) + ")";
        return false;
    }
    return SettingsTextOf(bytes, text, reason);
}

}  // namespace fwsim
