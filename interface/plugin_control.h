// Host-only exports of PLUGIN.dll: the stand-in host connects the library to its call log
// and fault injection, and gives it the dictionary of its current language. Modules never
// call these; they link PLUGIN.dll through an import library of the four module functions.
#pragma once

#include <cstdint>

#include "interface/host_interface.h"

extern "C" {

// Every module-facing function of the library enters the host's gate first, as
// "plugin.<function name>". enter gives non-zero when the call is to fail, with *failCode the
// code (-1: the function's natural failure); noteResult amends the log with the outcome.
struct PluginCallGate {
    int32_t(HOSTAPI* enter)(const char* operation, const char* detail, int32_t* failCode);
    void(HOSTAPI* noteResult)(int32_t result);
};

// Null disconnects the gate: every call then runs unlogged and never fails on purpose.
void HOSTAPI PluginControl_SetCallGate(const PluginCallGate* gate);

// Reads the dictionary of the host's current language from a UTF-8 text file (format in
// common/dictionary.h). Null or empty: no dictionary, localisation keys give their
// default texts. Gives 0, or the 1-based number of the first bad line (-1 when the file
// cannot be read); a refused file leaves the library without a dictionary.
int32_t HOSTAPI PluginControl_SetDictionary(const wchar_t* path);

// Dialog support set up and not yet torn down.
int32_t HOSTAPI PluginControl_OpenDialogSupport(void);
}
