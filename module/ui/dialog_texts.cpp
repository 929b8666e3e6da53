#include "module/ui/dialog_texts.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "interface/host_interface.h"
#include "module/device/module_info.h"

namespace {

constexpr size_t kTextBufferBytes = 512;
// Ids above this are Windows message identifiers, not string ids.
constexpr int32_t kLargestStringId = 32766;
constexpr DWORD kEnglishUnitedStates = 0x409;
constexpr DWORD kAnyLanguage = 0;

char g_messageText[kTextBufferBytes];
unsigned char g_listText[kTextBufferBytes];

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

void CopyWithoutLineEnds(const char* text, size_t length) {
    while (length > 0 && IsLineEnd(text[length - 1])) --length;
    if (length > kTextBufferBytes - 1) length = kTextBufferBytes - 1;
    std::memcpy(g_messageText, text, length);
    g_messageText[length] = '\0';
}

// The module's own message table first, then the system's.
bool CopyMessageText(int32_t id) {
    SystemText own;
    DWORD length =
        own.Format(FORMAT_MESSAGE_FROM_HMODULE, GetModuleInfo().instance, id, kEnglishUnitedStates);
    if (length > 0 && own.text() != nullptr) {
        CopyWithoutLineEnds(own.text(), length);
        return true;
    }
    SystemText system;
    length = system.Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, id, kAnyLanguage);
    if (length > 0 && system.text() != nullptr) {
        CopyWithoutLineEnds(system.text(), length);
        return true;
    }
    return false;
}

}  // namespace

const char* LoadMessageText(int32_t id) {
    if (id <= kLargestStringId) {
        g_messageText[0] = '\0';
        host_api::PIZLoadString(GetModuleInfo().instance, id, g_messageText, kTextBufferBytes);
        g_messageText[kTextBufferBytes - 1] = '\0';
        return g_messageText;
    }
    if (!CopyMessageText(id))
        std::snprintf(g_messageText, kTextBufferBytes, "MSG%08X", static_cast<unsigned>(id));
    return g_messageText;
}

// The host writes a length byte, the text and a NUL; the text is used from the second byte.
// A host that writes nothing leaves the empty text rather than the previous one.
const char* LoadListText(int32_t listId, int32_t index) {
    g_listText[0] = 0;
    g_listText[1] = 0;
    host_api::PIZGetIndStringPreferred(GetModuleInfo().instance, g_listText, listId, index);
    g_listText[kTextBufferBytes - 1] = 0;
    return reinterpret_cast<const char*>(g_listText + 1);
}
