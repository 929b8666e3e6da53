#include "host/core/handle_service.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/base/call_gate.h"
#include "host/base/host_limits.h"

namespace stand_in {

namespace {

struct HandleRecord {
    int32_t size = 0;
    int locks = 0;
};

// Keyed by the master cell; the cell's content is the data address.
std::map<void**, HandleRecord>& Handles() {
    static std::map<void**, HandleRecord> handles;
    return handles;
}

HandleRecord* Find(void* handle) {
    auto found = Handles().find(static_cast<void**>(handle));
    return found == Handles().end() ? nullptr : &found->second;
}

// Data blocks are never empty, so that a locked handle always gives an address.
void* AllocateData(int32_t size) { return std::calloc(size > 0 ? size_t(size) : 1, 1); }

void* HOSTAPI NewHandle(int32_t size) {
    return ServeCall(
        "handle.new", [&] { return std::to_string(size); }, nullptr,
        [&](const GateDecision& gate) -> void* {
            // Size 0 passes and gives a one-byte block with a recorded size of 0.
            if (gate.fail || size < 0 || size > kLargestAllocation) return nullptr;
            void** cell = new void*(AllocateData(size));
            // The cell already exists when the data allocation fails, and no record refers to it
            // yet, so it is deleted here.
            if (!*cell) {
                delete cell;
                return nullptr;
            }
            Handles()[cell] = HandleRecord{size, 0};
            return cell;
        });
}

// The gate's decision is ignored, so a fault set on this operation does not keep the handle alive.
// The lock count is not consulted either: a locked handle is freed and its locks vanish with the
// record.
void HOSTAPI DisposeHandle(void* handle) {
    ServeCall("handle.dispose", false, [&](const GateDecision&) {
        if (!Find(handle)) return false;
        void** cell = static_cast<void**>(handle);
        std::free(*cell);
        Handles().erase(cell);
        delete cell;
        return true;
    });
}

int32_t HOSTAPI GetHandleSize(void* handle) {
    return ServeCall("handle.getSize", 0, [&](const GateDecision& gate) {
        const HandleRecord* record = Find(handle);
        return gate.fail || !record ? 0 : record->size;
    });
}

// Refused while locked, because a resize replaces the block and a lock holder still uses the old
// address. Each failure returns before the old block or the record is changed.
int16_t HOSTAPI SetHandleSize(void* handle, int32_t size) {
    return ServeCall(
        "handle.setSize", [&] { return std::to_string(size); }, kNaturalFailureCode,
        [&](const GateDecision& gate) -> int16_t {
            HandleRecord* record = Find(handle);
            if (gate.fail) return FailureCode(gate);
            if (!record || record->locks > 0) return kHostResultRefused;
            if (size < 0 || size > kLargestAllocation) return kNaturalFailureCode;
            void** cell = static_cast<void**>(handle);
            void* grown = AllocateData(size);
            if (!grown) return kNaturalFailureCode;
            // Growing from 10 to 16 bytes copies 10 and leaves the last 6 zero; shrinking from 16
            // to 10 copies 10.
            std::memcpy(grown, *cell, size_t(std::min(size, record->size)));
            std::free(*cell);
            *cell = grown;
            record->size = size;
            return 0;
        });
}

// Locks nest: after two locks, SetHandleSize refuses the handle until two unlocks have followed.
// The moveHigh value only goes into the call's detail text.
void* HOSTAPI LockHandle(void* handle, uint8_t moveHigh) {
    return ServeCall(
        "handle.lock", [&] { return std::to_string(moveHigh); }, nullptr,
        [&](const GateDecision& gate) -> void* {
            HandleRecord* record = Find(handle);
            if (gate.fail || !record) return nullptr;
            ++record->locks;
            return *static_cast<void**>(handle);
        });
}

// An unlock without a matching lock changes nothing and reports false, so the count cannot fall
// below 0.
void HOSTAPI UnlockHandle(void* handle) {
    ServeCall("handle.unlock", false, [&](const GateDecision&) {
        HandleRecord* record = Find(handle);
        const bool locked = record && record->locks > 0;
        if (locked) --record->locks;
        return locked;
    });
}

}  // namespace

const host_api::HandleProcs& HandleService() {
    static const host_api::HandleProcs procs = {host_api::kHandleProcsVersion,
                                                6,
                                                NewHandle,
                                                DisposeHandle,
                                                GetHandleSize,
                                                SetHandleSize,
                                                LockHandle,
                                                UnlockHandle};
    return procs;
}

int LiveHandleCount() { return int(Handles().size()); }

// Adds up locks, not handles: one handle locked twice counts 2.
int LockedHandleCount() {
    int locks = 0;
    for (const auto& entry : Handles()) locks += entry.second.locks;
    return locks;
}

bool IsLiveHandle(const void* handle) {
    return Handles().count(static_cast<void**>(const_cast<void*>(handle))) != 0;
}

}  // namespace stand_in
