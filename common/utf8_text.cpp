/*
 * Converts between UTF-16 and UTF-8 by calling the Windows function twice, first for the length
 * and then to fill a string of that size.
 */
#include "common/utf8_text.h"

#include <windows.h>

namespace common {

std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = int(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string narrow(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &narrow[0], length, nullptr, nullptr);
    return narrow;
}

std::optional<std::wstring> Wide(std::string_view text) {
    // The system call fails on a length of zero, so without this line empty text would come back
    // as nullopt, the sign of invalid UTF-8.
    if (text.empty()) return std::wstring();
    const int size = int(text.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, &wide[0], length);
    return wide;
}

}  // namespace common
