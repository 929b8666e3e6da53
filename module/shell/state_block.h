// Finding or making the per-command state block at the start of every call.
#pragma once

#include <cstdint>

#include "interface/host_interface.h"
#include "module/shell/plugin_globals.h"

// The locked block, bound to this call's result and parameter block; null when it can be
// neither found nor made. A new block is set up before its handle goes into the data word.
PluginGlobals* AcquirePluginGlobals(int16_t* result, host_api::ExportParamBlock* paramBlock,
                                    const host_api::HandleProcs* handleService, intptr_t* data);

// First-time set-up: the device counts as ready, and the settings record and the device
// object exist (or the host result says they could not be made).
void InitPluginGlobals(PluginGlobals& globals);
