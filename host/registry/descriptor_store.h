// The host's descriptor registry and its action descriptors. What a module registers lives
// here for the life of the host; what it registers as persistent is written to the
// preferences file when the host ends and read back when it starts (preferences_format.h).
//
// Every suite operation enters the host's call gate under its operation name ("registry.get",
// "descriptor.putInteger", ...; the detail is the registry key or the item's four characters)
// and fails with the gate's code when a fault is injected. A fault injected with code -1 gives
// the operation's natural failure: kDescriptorItemMissing for the item gets and for erase,
// kDescriptorBadArgument for free, kDescriptorOutOfMemory for every other operation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "host/base/host_limits.h"
#include "interface/host_interface.h"

namespace stand_in {

// A null pointer, unknown handle or bad key.
constexpr int16_t kDescriptorBadArgument = host_api::kResultBadArgument;
// Also: a limit of the preferences file.
constexpr int16_t kDescriptorOutOfMemory = host_api::kResultOutOfMemory;
constexpr int16_t kDescriptorItemMissing = -1701;  // nothing under the key
constexpr int16_t kDescriptorWrongKind = -1703;    // the item under the key is of another kind

class DescriptorStore {
public:
    DescriptorStore();
    ~DescriptorStore();
    DescriptorStore(const DescriptorStore&) = delete;
    DescriptorStore& operator=(const DescriptorStore&) = delete;

    // The process's store. The suite tables carry no context, so they work on one store at a
    // time: this one, unless a ServingStore lends them another.
    static DescriptorStore& Process();
    static const host_api::DescriptorRegistrySuite* RegistrySuite();  // version 1
    static const host_api::ActionDescriptorSuite* DescriptorSuite();  // version 2

    // Replaces what is registered with the persistent descriptors of the file. A missing file
    // is a first start: true, nothing to report. Otherwise false and a message in `report` for
    // the caller to show once, and the registry starts empty: a damaged file is kept aside as
    // "<path>.damaged-<n>"; a busy one (held by another program beyond a short wait), a folder
    // or device, or a file that cannot be read stays where it is, and Save refuses to write
    // over it, as it does when keeping a damaged file aside fails.
    bool Load(const std::wstring& path, std::string& report);
    // Stores what changed since the file was read (or last saved): under the file's lock, the
    // file as it is now, which other hosts may have changed meanwhile, gets this store's new
    // and changed items and loses what this store removed; everything else stays as the file
    // has it. The result is written to "<path>.new", flushed and moved over the old file, so a
    // crash mid-write leaves the old file whole. False and a reason on failure.
    bool Save(const std::wstring& path, std::string& error);

    // Descriptors handed out by make or get and not yet freed.
    int liveDescriptors() const;
    // Registry key -> its items, e.g. "{frty: 1, devt: false} persistent".
    std::map<std::string, std::string> Describe() const;
    // Forgets everything registered and every live descriptor; their handles are refused from
    // then on.
    void Reset();

    // The operations behind the suites, with the suites' codes but without the call gate.
    int16_t Register(const char* key, host_api::Descriptor descriptor, bool persistent);
    int16_t Erase(const char* key);
    int16_t Get(const char* key, host_api::Descriptor* descriptor);
    int16_t Make(host_api::Descriptor* descriptor);
    int16_t Free(host_api::Descriptor descriptor);
    int16_t PutInteger(host_api::Descriptor descriptor, uint32_t key, int32_t value);
    int16_t PutBoolean(host_api::Descriptor descriptor, uint32_t key, uint8_t value);
    int16_t GetInteger(host_api::Descriptor descriptor, uint32_t key, int32_t* value) const;
    int16_t GetBoolean(host_api::Descriptor descriptor, uint32_t key, uint8_t* value) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// While it lives, the suites work on `store` instead of the process's store (a test's second
// host, or a host that keeps a store of its own).
class ServingStore {
public:
    explicit ServingStore(DescriptorStore& store);
    ~ServingStore();
    ServingStore(const ServingStore&) = delete;
    ServingStore& operator=(const ServingStore&) = delete;

private:
    DescriptorStore* previous_;
};

}  // namespace stand_in
