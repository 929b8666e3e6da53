/*
 * Carries out three steps of a command on settings and a device shared between calls. Prepare
 * loads the settings and opens the device; Finish stores the settings, pauses the device and
 * releases the shared objects. A failed settings call ends either step early.
 */
#include "module/shell/command_steps.h"

#include <new>

#include "module/device/firewire_out.h"
#include "module/shell/host_result.h"
#include "module/shell/plugin_globals.h"
#include "module/shell/preview_settings.h"
#include "module/shell/requested_rect.h"

void DoPrepare(PluginGlobals& globals) {
    globals.paramBlock->prepareField = 0;
    try {
        GetPreviewSettings();
        const int16_t code = HostResultOfServiceCode(LoadPreviewSettings(globals));
        SetHostResult(globals, code);
        // The code is recorded first, so that a result set by Open would not be overwritten.
        if (code == host_api::kResultOk) GetDeviceOutput().Open(globals);
    } catch (const std::bad_alloc&) {
        SetHostResult(globals, host_api::kResultOutOfMemory);
    }
}

void DoContinue(PluginGlobals& globals) {
    EmptyRequestedRect(*globals.paramBlock);
    SetHostResult(globals, host_api::kResultContinueEnds);
}

// A std::bad_alloc from the record goes on to the entry point's guard.
void DoFinish(PluginGlobals& globals) {
    GetPreviewSettings();
    FireWire::FireWireOut& device = GetDeviceOutput();
    const int16_t code = HostResultOfServiceCode(StorePreviewSettings(globals));
    SetHostResult(globals, code);
    if (code != host_api::kResultOk) return;
    // A refused pause leaves the singletons in place.
    if (!device.Pause(globals)) return;
    ReleaseSingletons();
}
