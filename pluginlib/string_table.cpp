#include "pluginlib/string_table.h"

namespace pluginlib {

namespace {

constexpr UINT kAnsiCodePage = 1252;
constexpr int64_t kLargestStringId = 0xFFFF;
constexpr int kStringsPerBlock = 16;

}  // namespace

// A string table resource is a block of 16 counted UTF-16 strings; block n holds the ids
// 16(n - 1) to 16n - 1. Reading the block directly gives strings of any length, where
// LoadString would cut them at a buffer size.
std::optional<std::wstring> LoadTableString(HINSTANCE module, int64_t id) {
    if (!module || id < 0 || id > kLargestStringId) return std::nullopt;
    const WORD block = WORD(id / kStringsPerBlock + 1);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(block), MAKEINTRESOURCEW(6));
    if (!resource) return std::nullopt;
    HGLOBAL loaded = LoadResource(module, resource);
    const auto* words = static_cast<const wchar_t*>(loaded ? LockResource(loaded) : nullptr);
    if (!words) return std::nullopt;
    const size_t total = SizeofResource(module, resource) / sizeof(wchar_t);
    size_t at = 0;
    for (int k = 0; k < kStringsPerBlock; ++k) {
        if (at >= total) return std::nullopt;
        const size_t length = words[at++];
        if (at + length > total) return std::nullopt;
        if (k == id % kStringsPerBlock) {
            if (length == 0) return std::nullopt;
            return std::wstring(words + at, length);
        }
        at += length;
    }
    return std::nullopt;
}

// Without WC_NO_BEST_FIT_CHARS the system maps a character the code page lacks to a look-alike
// ("Ω" to "O"), which would show a different word than the module's text.
std::string ToAnsi(const std::wstring& text) {
    if (text.empty()) return {};
    constexpr DWORD kFlags = WC_NO_BEST_FIT_CHARS;
    const int length = WideCharToMultiByte(kAnsiCodePage, kFlags, text.data(), int(text.size()),
                                           nullptr, 0, "?", nullptr);
    std::string ansi(size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(kAnsiCodePage, kFlags, text.data(), int(text.size()), &ansi[0], length,
                            "?", nullptr);
    return ansi;
}

}  // namespace pluginlib
