/*
 * Builds a handle from two locked global blocks, a master record and the data it points to, and
 * passes only addresses around.
 */
#include "module/shell/own_handles.h"

#include <windows.h>

namespace {

// A zero-filled movable block, locked for as long as it lives.
void* NewLockedBlock(SIZE_T size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block == nullptr) return nullptr;
    void* address = GlobalLock(block);
    // The caller gets only the address, so a block that cannot be locked must be freed here.
    if (address == nullptr) GlobalFree(block);
    return address;
}

void FreeLockedBlock(void* address) {
    // Recovers the block's handle from its address, which is why no handle is stored.
    HGLOBAL block = GlobalHandle(address);
    if (block == nullptr) return;
    GlobalUnlock(block);
    GlobalFree(block);
}

}  // namespace

void* OwnHandleNew(int32_t size) {
    // A negative size would become a huge unsigned one in the cast below.
    if (size < 0) return nullptr;
    auto master = static_cast<void**>(NewLockedBlock(sizeof(void*)));
    if (master == nullptr) return nullptr;
    void* data = NewLockedBlock(static_cast<SIZE_T>(size));
    if (data == nullptr) {
        FreeLockedBlock(master);
        return nullptr;
    }
    *master = data;
    return master;
}

void* OwnHandleLock(void* handle) {
    if (handle == nullptr) return nullptr;
    return *static_cast<void**>(handle);
}

void OwnHandleDispose(void* handle) {
    if (handle == nullptr) return;
    auto master = static_cast<void**>(handle);
    // The data goes first, because its address is held in the master record.
    if (*master != nullptr) FreeLockedBlock(*master);
    FreeLockedBlock(master);
}
