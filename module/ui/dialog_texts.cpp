#include "module/ui/dialog_texts.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "interface/host_interface.h"
#include "module/device/module_info.h"

namespace {

// Ids above this are Windows message identifiers, not string ids.
constexpr int32_t kLargestStringId = 32766;
constexpr DWORD kEnglishUnitedStates = 0x409;
constexpr DWORD kAnyLanguage = 0;

// Owns a text that FormatMessage allocated.
class SystemText {
public:
    SystemText() = default;
    ~SystemText() {
        if (text_ != nullptr) LocalFree(text_);
    }
    SystemText(const SystemText&) = delete;
    SystemText& operator=(const SystemText&) = delete;

    // Gives the text's length; 0 when this source has no text for the id.
    DWORD Format(DWORD source, HMODULE module, int32_t id, DWORD language) {
        DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | source;
        return FormatMessageA(flags, module, DWORD(id), language, reinterpret_cast<LPSTR>(&text_),
                              kTextBufferBytes, nullptr);
    }
    const char* text() const { return text_; }

private:
    char* text_ = nullptr;
};

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

void CopyWithoutLineEnds(const char* text, size_t length, MessageText& into) {
    while (length > 0 && IsLineEnd(text[length - 1])) --length;
    if (length > kTextBufferBytes - 1) length = kTextBufferBytes - 1;
    std::memcpy(into.bytes, text, length);
    into.bytes[length] = '\0';
}

// The module's own message table first, then the system's.
bool CopyMessageText(int32_t id, MessageText& into) {
    SystemText own;
    DWORD length =
        own.Format(FORMAT_MESSAGE_FROM_HMODULE, GetModuleInfo().instance, id, kEnglishUnitedStates);
    if (length > 0 && own.text() != nullptr) {
        CopyWithoutLineEnds(own.text(), length, into);
        return true;
    }
    SystemText system;
    length = system.Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id, kAnyLanguage);
    if (length > 0 && system.text() != nullptr) {
        CopyWithoutLineEnds(system.text(), length, into);
        return true;
    }
    return false;
}

}  // namespace

MessageText LoadMessageText(int32_t id) {
    MessageText text;
    if (id <= kLargestStringId) {
        host_api::PIZLoadString(GetModuleInfo().instance, id, text.bytes, kTextBufferBytes);
        text.bytes[kTextBufferBytes - 1] = '\0';
        return text;
    }
    if (!CopyMessageText(id, text))
        std::snprintf(text.bytes, kTextBufferBytes, "MSG%08X", static_cast<unsigned>(id));
    return text;
}

// Zero-filled first, so a host that writes nothing gives the empty text.
ListText LoadListText(int32_t listId, int32_t index) {
    ListText text;
    host_api::PIZGetIndStringPreferred(GetModuleInfo().instance, text.bytes, listId, index);
    text.bytes[kTextBufferBytes - 1] = 0;
    return text;
}
