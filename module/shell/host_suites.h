// Owners of what the settings borrow from the host's basic suite: an acquired suite and an
// action descriptor. Release is explicit where the order matters; the destructors only
// release what an unexpected exit left behind.
#pragma once

#include <cstdint>

#include "interface/host_interface.h"
#include "module/shell/fault.h"

// A non-zero 16-bit code of a host service ends the region that called it.
inline void ThrowIfFailed(int16_t code) {
    if (code != 0) throw FireWire::FireWireFault{code};
}

class AcquiredSuite {
public:
    AcquiredSuite(const host_api::BasicSuite* basic, const char* name, int32_t version)
        : basic_(basic), name_(name), version_(version) {}
    ~AcquiredSuite() { Release(); }
    AcquiredSuite(const AcquiredSuite&) = delete;
    AcquiredSuite& operator=(const AcquiredSuite&) = delete;

    // Throws the acquisition's code when it fails.
    template <typename Suite>
    const Suite& Acquire() {
        return *static_cast<const Suite*>(AcquireTable());
    }
    void Release();

private:
    const void* AcquireTable();

    const host_api::BasicSuite* basic_;
    const char* name_;
    int32_t version_;
    bool acquired_ = false;
};

class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    ~OwnedDescriptor() { Free(); }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    // Where make or get writes the descriptor; `suite` frees it later.
    host_api::Descriptor* Receive(const host_api::ActionDescriptorSuite& suite);
    host_api::Descriptor get() const { return descriptor_; }
    void Free();

private:
    const host_api::ActionDescriptorSuite* suite_ = nullptr;
    host_api::Descriptor descriptor_ = nullptr;
};
