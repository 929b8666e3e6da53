// Guarded access to the host's handle and buffer services. Every use of either service goes
// through these wrappers, which check that the service is usable before each call. Without a
// usable handle service the module keeps its handles in movable global memory of its own;
// without a usable buffer service there are no buffers.
#pragma once

#include <cstdint>

#include "interface/host_interface.h"

void* HandleNew(const host_api::HandleProcs* service, int32_t size);
void HandleDispose(const host_api::HandleProcs* service, void* handle);
void* HandleLock(const host_api::HandleProcs* service, void* handle, uint8_t flag);
void HandleUnlock(const host_api::HandleProcs* service, void* handle);

// Sets *bufferHandle to null before anything else, so it is null whenever no buffer was made.
int16_t BufferAllocate(const host_api::BufferProcs* service, int32_t size, void** bufferHandle);
void* BufferLock(const host_api::BufferProcs* service, void* bufferHandle, uint8_t flag);
void BufferUnlock(const host_api::BufferProcs* service, void* bufferHandle);
void BufferFree(const host_api::BufferProcs* service, void* bufferHandle);

// One host buffer. Unlock and Free are called explicitly where an order matters; the
// destructor only releases what an unexpected exception left behind.
class HostBuffer {
public:
    explicit HostBuffer(const host_api::BufferProcs* service) : service_(service) {}
    ~HostBuffer();
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    int16_t Allocate(int32_t size);
    // False when the host gave no address for a buffer of some bytes. A buffer of no bytes
    // needs none: a host may well give null for it.
    bool Lock();
    // The locked buffer's first byte; null for a buffer of no bytes the host gave no address.
    uint8_t* address() const { return address_; }
    void Unlock();
    void Free();

private:
    const host_api::BufferProcs* service_;
    void* handle_ = nullptr;
    uint8_t* address_ = nullptr;
    int32_t size_ = 0;
};
