#include "host/core/handle_service.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/core/call_gate.h"
#include "host/core/host_limits.h"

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
    try {
        const GateDecision gate = EnterCall("handle.new", std::to_string(size));
        void** cell = nullptr;
        if (!gate.fail && size >= 0 && size <= kLargestAllocation) {
            cell = new void*(AllocateData(size));
            if (*cell) {
                Handles()[cell] = HandleRecord{size, 0};
            } else {
                delete cell;
                cell = nullptr;
            }
        }
        NoteResult(cell != nullptr);
        return cell;
    } catch (...) {
        return nullptr;
    }
}

void HOSTAPI DisposeHandle(void* handle) {
    try {
        EnterCall("handle.dispose");
        if (!Find(handle)) {
            NoteResult(0);
            return;
        }
        void** cell = static_cast<void**>(handle);
        std::free(*cell);
        Handles().erase(cell);
        delete cell;
        NoteResult(1);
    } catch (...) {
    }
}

int32_t HOSTAPI GetHandleSize(void* handle) {
    try {
        const GateDecision gate = EnterCall("handle.getSize");
        HandleRecord* record = Find(handle);
        const int32_t size = gate.fail || !record ? 0 : record->size;
        NoteResult(size);
        return size;
    } catch (...) {
        return 0;
    }
}

int16_t HOSTAPI SetHandleSize(void* handle, int32_t size) {
    try {
        const GateDecision gate = EnterCall("handle.setSize", std::to_string(size));
        int16_t code = 0;
        HandleRecord* record = Find(handle);
        if (gate.fail) {
            code = FailureCode(gate);
        } else if (!record || record->locks > 0) {
            code = kHostResultRefused;
        } else if (size < 0 || size > kLargestAllocation) {
            code = kNaturalFailureCode;
        } else {
            void** cell = static_cast<void**>(handle);
            void* grown = AllocateData(size);
            if (!grown) {
                code = kNaturalFailureCode;
            } else {
                std::memcpy(grown, *cell, size_t(std::min(size, record->size)));
                std::free(*cell);
                *cell = grown;
                record->size = size;
            }
        }
        NoteResult(code);
        return code;
    } catch (...) {
        return kNaturalFailureCode;
    }
}

void* HOSTAPI LockHandle(void* handle, uint8_t moveHigh) {
    try {
        const GateDecision gate = EnterCall("handle.lock", std::to_string(moveHigh));
        HandleRecord* record = Find(handle);
        void* data = nullptr;
        if (!gate.fail && record) {
            ++record->locks;
            data = *static_cast<void**>(handle);
        }
        NoteResult(data != nullptr);
        return data;
    } catch (...) {
        return nullptr;
    }
}

void HOSTAPI UnlockHandle(void* handle) {
    try {
        EnterCall("handle.unlock");
        HandleRecord* record = Find(handle);
        const bool locked = record && record->locks > 0;
        if (locked) --record->locks;
        NoteResult(locked);
    } catch (...) {
    }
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

int LockedHandleCount() {
    int locks = 0;
    for (const auto& entry : Handles()) locks += entry.second.locks;
    return locks;
}

bool IsLiveHandle(const void* handle) {
    return Handles().count(static_cast<void**>(const_cast<void*>(handle))) != 0;
}

}  // namespace stand_in
