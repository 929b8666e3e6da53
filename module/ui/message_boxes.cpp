// The about box and the no-device message: standard message boxes owned by the host window.
#include <windows.h>

#include <cstdint>

#include "interface/host_interface.h"
#include "module/device/module_info.h"
#include "module/resources/resource_ids.h"
#include "module/ui/user_interface.h"

namespace {

constexpr size_t kAboutTextBytes = 256;
constexpr int kAboutTextLimit = 255;
constexpr size_t kAboutCaptionBytes = 60;
constexpr int kAboutCaptionLimit = 60;

// A host that gives no platform data gets boxes without an owner rather than a crash.
HWND HostWindow(const host_api::PlatformData* platform) {
    return platform != nullptr ? platform->hostWindow : nullptr;
}

// Zero-filled, so that a host that writes nothing shows an empty text.
struct IndexedText {
    unsigned char bytes[host_api::kIndexedStringBufferBytes] = {};

    const char* Fetch(int32_t listId, int32_t index) {
        host_api::PIZGetIndStringPreferred(GetModuleInfo().instance, bytes, listId, index);
        bytes[sizeof(bytes) - 1] = 0;
        return reinterpret_cast<const char*>(bytes + 1);
    }
};

}  // namespace

void ShowAboutBox(const host_api::AboutParamBlock& block, HINSTANCE instance, int32_t textId) {
    char text[kAboutTextBytes] = {};
    char caption[kAboutCaptionBytes] = {};
    LoadStringA(instance, UINT(textId), text, kAboutTextLimit);
    LoadStringA(instance, UINT(textId + 1), caption, kAboutCaptionLimit);
    MessageBoxA(HostWindow(block.platform), text, caption, MB_OK | MB_ICONINFORMATION);
}

void ShowNoDeviceMessage(const host_api::PlatformData* platform) {
    IndexedText text;
    IndexedText caption;
    const char* message = text.Fetch(LIST_NO_DEVICE, ENTRY_NO_DEVICE);
    const char* title = caption.Fetch(LIST_NO_DEVICE, ENTRY_DIALOG_NAME);
    MessageBoxA(HostWindow(platform), message, title, MB_OK | MB_ICONERROR);
}
