/*
 * Passes each handle or buffer request to the host's service when that service proves usable, and
 * answers without it otherwise: handles fall back to the own-handle functions, while buffer
 * allocation fails and buffer locks give null. HostBuffer takes one buffer through Allocate, Lock,
 * Unlock and Free, and its stored handle and address show which release steps are still due. No
 * handle records which side made it, so it must be locked and disposed of with the same service
 * that was passed when it was made.
 */
#include "module/shell/host_memory.h"

#include "module/shell/own_handles.h"

using host_api::BufferProcs;
using host_api::HandleProcs;

namespace {

// Covers the five operations tested below; a count of 4 is refused before their pointers are read.
constexpr uint16_t kBufferOperationsNeeded = 5;

// One verdict for the whole service, so that a handle is never made by one side and locked or
// disposed of by the other: version 1 with its first four operations (the count field is not
// trusted) and every operation the module calls present.
bool HandleServiceUsable(const HandleProcs* service) {
    // The tests stop at the first failure, so a null service is never dereferenced.
    return service != nullptr && service->version == host_api::kHandleProcsVersion &&
           service->newHandle != nullptr && service->disposeHandle != nullptr &&
           service->getSize != nullptr && service->setSize != nullptr &&
           service->lockHandle != nullptr && service->unlockHandle != nullptr;
}

bool BufferServiceUsable(const BufferProcs* service) {
    return service != nullptr && service->version == host_api::kBufferProcsVersion &&
           service->count >= kBufferOperationsNeeded && service->allocate != nullptr &&
           service->lock != nullptr && service->unlock != nullptr && service->free != nullptr &&
           service->spaceAvailable != nullptr;
}

}  // namespace

void* HandleNew(const HandleProcs* service, int32_t size) {
    if (HandleServiceUsable(service)) return service->newHandle(size);
    return OwnHandleNew(size);
}

void HandleDispose(const HandleProcs* service, void* handle) {
    if (HandleServiceUsable(service))
        service->disposeHandle(handle);
    else
        OwnHandleDispose(handle);
}

void* HandleLock(const HandleProcs* service, void* handle, uint8_t flag) {
    if (HandleServiceUsable(service)) return service->lockHandle(handle, flag);
    // The flag is dropped because an own handle's data is locked from creation; this only reads
    // its address.
    return OwnHandleLock(handle);
}

void HandleUnlock(const HandleProcs* service, void* handle) {
    // The module's own data blocks stay locked until they are disposed of.
    if (HandleServiceUsable(service)) service->unlockHandle(handle);
}

int16_t BufferAllocate(const BufferProcs* service, int32_t size, void** bufferHandle) {
    *bufferHandle = nullptr;
    if (!BufferServiceUsable(service)) return host_api::kResultOutOfMemory;
    return service->allocate(size, bufferHandle);
}

void* BufferLock(const BufferProcs* service, void* bufferHandle, uint8_t flag) {
    if (!BufferServiceUsable(service)) return nullptr;
    return service->lock(bufferHandle, flag);
}

void BufferUnlock(const BufferProcs* service, void* bufferHandle) {
    if (BufferServiceUsable(service)) service->unlock(bufferHandle);
}

void BufferFree(const BufferProcs* service, void* bufferHandle) {
    if (BufferServiceUsable(service)) service->free(bufferHandle);
}

HostBuffer::~HostBuffer() {
    // Unlock comes first because Free clears the handle that Unlock passes to the service.
    Unlock();
    Free();
}

int16_t HostBuffer::Allocate(int32_t size) {
    // Lock needs the size later to tell a refusal from an empty buffer. Call Free before
    // allocating again, since the stored handle is overwritten.
    size_ = size;
    return BufferAllocate(service_, size, &handle_);
}

bool HostBuffer::Lock() {
    address_ = static_cast<uint8_t*>(BufferLock(service_, handle_, 0));
    // With a null address, size 0 gives true and size 16 gives false.
    return address_ != nullptr || size_ == 0;
}

void HostBuffer::Unlock() {
    if (address_ == nullptr) return;
    BufferUnlock(service_, handle_);
    // Cleared so that a repeated call, such as the destructor's, does not unlock twice.
    address_ = nullptr;
}

void HostBuffer::Free() {
    if (handle_ == nullptr) return;
    BufferFree(service_, handle_);
    handle_ = nullptr;
}
