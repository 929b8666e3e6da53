// The module's own handles, for a host whose handle service is unusable. Like a host handle,
// one is the address of a master record that holds the address of the handle's data, so
// either kind can be locked by reading the master record.
#pragma once

#include <cstdint>

void* OwnHandleNew(int32_t size);
void* OwnHandleLock(void* handle);
void OwnHandleDispose(void* handle);
