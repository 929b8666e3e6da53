// The suite tables the basic suite hands out. Each operation enters the call gate, then works on
// the serving store; nothing may throw back into the module.
#include <cstring>
#include <new>

#include "host/base/call_gate.h"
#include "host/registry/descriptor_store.h"
#include "host/registry/preferences_format.h"

namespace stand_in {
namespace {

using host_api::Descriptor;

// Null stands for the process's store. The pointer is not owned, so a lent store must outlive the
// ServingStore that set it.
DescriptorStore* g_serving = nullptr;

DescriptorStore& Serving() { return g_serving ? *g_serving : DescriptorStore::Process(); }

// Reads at most one byte past the longest allowed key: an overlong key still shows as too long in
// the detail, and a key with no terminator is not followed further. A null key gives an empty
// detail.
std::string RegistryKeyDetail(const char* key) {
    return key ? std::string(key, strnlen(key, preferences::kMaxRegistryKeyBytes + 1)) : "";
}

std::string NoDetail() { return {}; }

// Runs one suite operation and turns whatever happens into a result code. The detail comes as a
// callable rather than a string so that building it, which may allocate, happens inside the try
// block.
template <typename Detail, typename Body>
int16_t ThroughGate(const char* operation, int16_t naturalFailure, Detail detail, Body body) {
    int16_t code = kDescriptorBadArgument;
    // Set once EnterCall has returned, so a result is noted only for a call the gate has let in.
    bool entered = false;
    try {
        const GateDecision gate = EnterCall(operation, detail());
        entered = true;
        if (gate.fail) {
            // With an injected -1, "registry.erase" gives -1701, its natural failure; an injected
            // -1703 is passed on as it is.
            code = gate.code == -1 ? naturalFailure : int16_t(gate.code);
        } else {
            // Reached only without an injected fault, so a call made to fail leaves the store
            // untouched.
            code = body();
        }
    } catch (const std::bad_alloc&) {
        code = kDescriptorOutOfMemory;
    } catch (...) {
        code = kDescriptorBadArgument;
    }
    if (entered) {
        // The code is settled by now; a failure to note it must neither change it nor reach the
        // module.
        try {
            NoteResult(code);
        } catch (...) {
        }
    }
    return code;
}

int16_t HOSTAPI RegisterDescriptor(const char* key, Descriptor descriptor, uint8_t persistent) {
    return ThroughGate(
        "registry.register", kDescriptorOutOfMemory, [&] { return RegistryKeyDetail(key); },
        [&] { return Serving().Register(key, descriptor, persistent != 0); });
}

int16_t HOSTAPI EraseDescriptor(const char* key) {
    return ThroughGate(
        "registry.erase", kDescriptorItemMissing, [&] { return RegistryKeyDetail(key); },
        [&] { return Serving().Erase(key); });
}

int16_t HOSTAPI GetDescriptor(const char* key, Descriptor* descriptor) {
    // Cleared ahead of the gate, so that an injected fault also leaves the caller with null rather
    // than a stale handle.
    if (descriptor) *descriptor = nullptr;
    return ThroughGate(
        "registry.get", kDescriptorOutOfMemory, [&] { return RegistryKeyDetail(key); },
        [&] { return Serving().Get(key, descriptor); });
}

int16_t HOSTAPI MakeDescriptor(Descriptor* descriptor) {
    if (descriptor) *descriptor = nullptr;
    return ThroughGate("descriptor.make", kDescriptorOutOfMemory, NoDetail,
                       [&] { return Serving().Make(descriptor); });
}

int16_t HOSTAPI FreeDescriptor(Descriptor descriptor) {
    return ThroughGate("descriptor.free", kDescriptorBadArgument, NoDetail,
                       [&] { return Serving().Free(descriptor); });
}

int16_t HOSTAPI PutInteger(Descriptor descriptor, uint32_t key, int32_t value) {
    return ThroughGate(
        "descriptor.putInteger", kDescriptorOutOfMemory, [&] { return FourCharText(key); },
        [&] { return Serving().PutInteger(descriptor, key, value); });
}

int16_t HOSTAPI PutBoolean(Descriptor descriptor, uint32_t key, uint8_t value) {
    return ThroughGate(
        "descriptor.putBoolean", kDescriptorOutOfMemory, [&] { return FourCharText(key); },
        [&] { return Serving().PutBoolean(descriptor, key, value); });
}

// Unlike the handle getters, this leaves the output alone when the gate fails the call.
int16_t HOSTAPI GetInteger(Descriptor descriptor, uint32_t key, int32_t* value) {
    return ThroughGate(
        "descriptor.getInteger", kDescriptorItemMissing, [&] { return FourCharText(key); },
        [&] { return Serving().GetInteger(descriptor, key, value); });
}

int16_t HOSTAPI GetBoolean(Descriptor descriptor, uint32_t key, uint8_t* value) {
    return ThroughGate(
        "descriptor.getBoolean", kDescriptorItemMissing, [&] { return FourCharText(key); },
        [&] { return Serving().GetBoolean(descriptor, key, value); });
}

host_api::ActionDescriptorSuite MakeDescriptorSuite() {
    // Value-initialised, so a member not assigned below is null rather than garbage.
    host_api::ActionDescriptorSuite suite{};
    suite.make = MakeDescriptor;
    suite.free = FreeDescriptor;
    suite.putInteger = PutInteger;
    suite.putBoolean = PutBoolean;
    suite.getInteger = GetInteger;
    suite.getBoolean = GetBoolean;
    return suite;
}

}  // namespace

DescriptorStore& DescriptorStore::Process() {
    // Built on first use, which spares callers in other static initialisers any order problem.
    static DescriptorStore store;
    return store;
}

const host_api::DescriptorRegistrySuite* DescriptorStore::RegistrySuite() {
    // Filled by position: the order must match the suite's declaration.
    static const host_api::DescriptorRegistrySuite suite = {RegisterDescriptor, EraseDescriptor,
                                                            GetDescriptor};
    return &suite;
}

const host_api::ActionDescriptorSuite* DescriptorStore::DescriptorSuite() {
    static const host_api::ActionDescriptorSuite suite = MakeDescriptorSuite();
    return &suite;
}

// Saves the current store before replacing it, so these objects nest: with B lent inside A, ending
// B brings back A, and ending A brings back null, the process's store. They must end in reverse
// order.
ServingStore::ServingStore(DescriptorStore& store) : previous_(g_serving) { g_serving = &store; }

ServingStore::~ServingStore() { g_serving = previous_; }

}  // namespace stand_in
