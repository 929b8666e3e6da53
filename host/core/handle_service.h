// The host's handle service (version 1): real master-pointer handles. A handle is the address
// of a pointer-sized cell that holds the data's address, so a module may also read it by the
// rule of its own fallback handles. Handles are process-wide: a module's data word keeps one
// from command to command, whichever host object runs the command.
#pragma once

#include "interface/host_interface.h"

namespace stand_in {

// The service table in its normal shape.
const host_api::HandleProcs& HandleService();

int LiveHandleCount();
int LockedHandleCount();  // locks without unlocks, over all live handles
bool IsLiveHandle(const void* handle);

}  // namespace stand_in
