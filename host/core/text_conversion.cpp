/*
 * Converts wide text to UTF-8 in two passes: the first asks for the length, the second fills a
 * string of that size.
 */
#include "host/core/text_conversion.h"

#include <windows.h>

namespace stand_in {

std::string Utf8(const std::wstring& text) {
    // The system call fails on a length of zero.
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0) return {};
    std::string out(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], length, nullptr,
                        nullptr);
    return out;
}

}  // namespace stand_in
