// The host's requested rectangle, emptied once the module has taken what it asked for.
#pragma once

#include "interface/host_interface.h"

inline void EmptyRequestedRect(host_api::ExportParamBlock& block) {
    block.requested = host_api::RequestRect{0, 0, 0, 0};
}
