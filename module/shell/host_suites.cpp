/*
 * Each owner remembers whether it still holds something, so that Release and Free give it back
 * once and a repeated call does nothing.
 */
#include "module/shell/host_suites.h"

const void* AcquiredSuite::AcquireTable() {
    const void* table = nullptr;
    int32_t code = basic_->acquireSuite(name_, version_, &table);
    if (code != 0) throw FireWire::FireWireFault{code};
    // Set before the table check, so a suite reported as acquired without a table is still
    // released.
    acquired_ = true;
    // A host that reports success without a table has not given the suite.
    if (table == nullptr) throw FireWire::FireWireFault{host_api::kResultMissingService};
    return table;
}

void AcquiredSuite::Release() {
    if (!acquired_) return;
    basic_->releaseSuite(name_, version_);
    acquired_ = false;
}

host_api::Descriptor* OwnedDescriptor::Receive(const host_api::ActionDescriptorSuite& suite) {
    // Free calls through this pointer, so the suite table must stay valid until then.
    suite_ = &suite;
    descriptor_ = nullptr;
    return &descriptor_;
}

void OwnedDescriptor::Free() {
    if (descriptor_ == nullptr) return;
    suite_->free(descriptor_);
    descriptor_ = nullptr;
}
