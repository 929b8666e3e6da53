// The per-command state block the module keeps in a host handle, found again through the
// host's data word at every call.
#pragma once

#include <windows.h>

#include <cstdint>

#include "interface/host_interface.h"

struct PluginGlobals {
    int16_t* result;                         // the host result of the current call
    host_api::ExportParamBlock* paramBlock;  // the parameter block of the current call
    HMODULE deviceLibrary;                   // FireWire.dll once loaded; never released
    uint8_t deviceReady;                     // set by every Prepare
};

// Writes a host result; 32-bit codes are narrowed by the rules of host_result.h first.
inline void SetHostResult(PluginGlobals& globals, int16_t code) { *globals.result = code; }
