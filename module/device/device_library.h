// The typed binding to FireWire.dll: the library is loaded on first need from the module's
// own directory, and every function is looked up again at every call.
#pragma once

#include <windows.h>

#include "interface/device_library.h"

struct PluginGlobals;

// Loads the library when the state block holds none yet (a failed load is tried again next
// time); gives the state block's handle, null when the library is missing.
HMODULE LoadDeviceLibrary(PluginGlobals& globals);

// The exported function of that name, or null when the library or the function is missing.
FARPROC FindDeviceProcedure(PluginGlobals& globals, const char* name);

template <typename Function>
Function FindDeviceFunction(PluginGlobals& globals, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(FindDeviceProcedure(globals, name)));
}
