/*
 * Builds a readable report from an error code: SystemText asks Windows for its message and tidies
 * it, CodeText formats the number, and DescribeSystemError joins the two or falls back to the
 * number alone.
 */
#include "common/system_message.h"

#include <windows.h>

#include <cstdio>

#include "common/utf8_text.h"

namespace common {

namespace {

// Owns the text FormatMessage allocated.
class LocalText {
public:
    LocalText() = default;
    ~LocalText() {
        if (text_) LocalFree(text_);
    }
    LocalText(const LocalText&) = delete;
    LocalText& operator=(const LocalText&) = delete;

    wchar_t** receive() { return &text_; }
    const wchar_t* get() const { return text_; }

private:
    wchar_t* text_ = nullptr;
};

std::string SystemText(uint32_t code) {
    constexpr DWORD kFlags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    LocalText text;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast; LocalText frees the text it receives only after Utf8 has copied it.
    const DWORD length = FormatMessageW(kFlags, nullptr, DWORD(code), 0,
                                        reinterpret_cast<wchar_t*>(text.receive()), 0, nullptr);
    if (length == 0 || !text.get()) return {};
    std::wstring_view message(text.get(), length);
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves places such as "%1" in the message, so a percent sign
    // rejects it.
    if (message.find(L'%') != std::wstring_view::npos) return {};
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.remove_suffix(1);
    return Utf8(message);
}

// Error codes in decimal as the system documents them; HRESULTs in hexadecimal.
std::string CodeText(uint32_t code) {
    if (code <= 0xFFFF) return "error " + std::to_string(code);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    return hex;
}

}  // namespace

std::string DescribeSystemError(uint32_t code) {
    const std::string text = SystemText(code);
    return text.empty() ? CodeText(code) : text + " (" + CodeText(code) + ")";
}

}  // namespace common
