// What the module knows of itself: its instance handle and where its device library lies.
#pragma once

#include <windows.h>

struct ModuleInfo {
    HINSTANCE instance;
    // The module's directory with its trailing backslash, then "FireWire.dll"; empty when
    // that path would not fit, so that a cut path never names another file.
    char libraryPath[MAX_PATH];
};

// Made once, at process attach; false when it cannot be allocated (the module then does not
// load).
bool CreateModuleInfo(HINSTANCE instance);
ModuleInfo& GetModuleInfo();
