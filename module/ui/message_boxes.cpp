// The about box and the no-device message: standard message boxes owned by the host window.
#include <windows.h>

#include <cstdint>

#include "interface/host_interface.h"
#include "module/resources/resource_ids.h"
#include "module/ui/dialog_texts.h"
#include "module/ui/host_window.h"
#include "module/ui/user_interface.h"

namespace {

constexpr size_t kAboutTextBytes = 256;
// LoadStringA counts the terminating NUL in its limit, so at most 254 characters are loaded and
// the last byte stays unused.
constexpr int kAboutTextLimit = 255;
constexpr size_t kAboutCaptionBytes = 60;
// May equal the buffer size for the same reason: 59 characters and the NUL fill it exactly.
constexpr int kAboutCaptionLimit = 60;

}  // namespace

void ShowAboutBox(const host_api::AboutParamBlock& block, HINSTANCE instance, int32_t textId) {
    char text[kAboutTextBytes] = {};
    char caption[kAboutCaptionBytes] = {};
    LoadStringA(instance, UINT(textId), text, kAboutTextLimit);
    // The caption must have the id right after the text's. A string that cannot be loaded leaves
    // its zero-filled buffer empty, and the box still opens.
    LoadStringA(instance, UINT(textId + 1), caption, kAboutCaptionLimit);
    MessageBoxA(HostWindow(block.platform), text, caption, MB_OK | MB_ICONINFORMATION);
}

void ShowNoDeviceMessage(const host_api::PlatformData* platform) {
    const ListText text = LoadListText(LIST_NO_DEVICE, ENTRY_NO_DEVICE);
    const ListText caption = LoadListText(LIST_NO_DEVICE, ENTRY_DIALOG_NAME);
    MessageBoxA(HostWindow(platform), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}
