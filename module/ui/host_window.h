// The window that owns what the module shows: the host window of the host's platform data.
#pragma once

#include <windows.h>

#include "interface/host_interface.h"

// A host that gives no platform data gets windows without an owner rather than a crash.
inline HWND HostWindow(const host_api::PlatformData* platform) {
    return platform != nullptr ? platform->hostWindow : nullptr;
}
