#include "host/core/buffer_service.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "host/core/buffer_pool.h"
#include "host/core/call_gate.h"
#include "host/core/host_limits.h"

namespace stand_in {

namespace {

struct BufferRecord {
    PooledMemory memory;
    int32_t size = 0;
    int locks = 0;
};

// The pool comes first so that it outlives every record whose memory goes back to it.
struct BufferTable {
    BufferPool pool;
    std::map<void*, BufferRecord> buffers;  // keyed by the buffer handle
    int outstandingLocks = 0;
    int64_t liveBytes = 0;
    int64_t peakBytes = 0;
    int newBufferFill = -1;
    bool nullForEmptyLocks = false;
};

BufferTable& Table() {
    static BufferTable table;
    return table;
}

BufferRecord* Find(void* handle) {
    auto found = Table().buffers.find(handle);
    return found == Table().buffers.end() ? nullptr : &found->second;
}

void Release(std::map<void*, BufferRecord>::iterator entry) {
    BufferTable& table = Table();
    table.liveBytes -= entry->second.size;
    delete static_cast<char*>(entry->first);
    table.buffers.erase(entry);
}

int16_t HOSTAPI Allocate(int32_t size, void** bufferHandle) {
    try {
        const GateDecision gate = EnterCall("buffer.allocate", std::to_string(size));
        if (!bufferHandle) {
            NoteResult(kHostResultRefused);
            return kHostResultRefused;
        }
        *bufferHandle = nullptr;
        int16_t code = 0;
        if (gate.fail) {
            code = FailureCode(gate);
        } else if (size < 0 || size > kLargestAllocation) {
            code = kNaturalFailureCode;
        } else {
            // A buffer of no bytes is still a buffer: it locks to an address unless the host is
            // set to give none.
            BufferTable& table = Table();
            PooledMemory memory = table.pool.Take(size_t(size));
            if (!memory) {
                code = kNaturalFailureCode;
            } else {
                if (table.newBufferFill >= 0)
                    std::memset(memory.data(), table.newBufferFill, size_t(size));
                void* handle = new char;
                table.buffers[handle] = BufferRecord{std::move(memory), size, 0};
                table.liveBytes += size;
                table.peakBytes = std::max(table.peakBytes, table.liveBytes);
                *bufferHandle = handle;
            }
        }
        NoteResult(code);
        return code;
    } catch (...) {
        return kNaturalFailureCode;
    }
}

void* HOSTAPI Lock(void* bufferHandle, uint8_t moveHigh) {
    try {
        const GateDecision gate = EnterCall("buffer.lock", std::to_string(moveHigh));
        BufferRecord* record = Find(bufferHandle);
        void* data = nullptr;
        const bool givesAddress = !(record && record->size == 0 && Table().nullForEmptyLocks);
        if (!gate.fail && record && givesAddress) {
            ++record->locks;
            ++Table().outstandingLocks;
            data = record->memory.data();
        }
        NoteResult(data != nullptr);
        return data;
    } catch (...) {
        return nullptr;
    }
}

void HOSTAPI Unlock(void* bufferHandle) {
    try {
        EnterCall("buffer.unlock");
        BufferRecord* record = Find(bufferHandle);
        const bool locked = record && record->locks > 0;
        if (locked) {
            --record->locks;
            --Table().outstandingLocks;
        }
        NoteResult(locked);
    } catch (...) {
    }
}

// Freeing a locked buffer keeps its locks counted: they were never given back.
void HOSTAPI Free(void* bufferHandle) {
    try {
        EnterCall("buffer.free");
        auto entry = Table().buffers.find(bufferHandle);
        const bool known = entry != Table().buffers.end();
        if (known) Release(entry);
        NoteResult(known);
    } catch (...) {
    }
}

int32_t HOSTAPI SpaceAvailable() {
    try {
        EnterCall("buffer.spaceAvailable");
        const int32_t space = kLargestAllocation;
        NoteResult(space);
        return space;
    } catch (...) {
        return 0;
    }
}

}  // namespace

const host_api::BufferProcs& BufferService() {
    static const host_api::BufferProcs procs = {
        host_api::kBufferProcsVersion, 5, Allocate, Lock, Unlock, Free, SpaceAvailable};
    return procs;
}

BufferCounts CountBuffers() {
    const BufferTable& table = Table();
    return {int(table.buffers.size()), table.outstandingLocks, table.liveBytes, table.peakBytes};
}

void FreeAllBuffers() {
    BufferTable& table = Table();
    while (!table.buffers.empty()) Release(table.buffers.begin());
    table.outstandingLocks = 0;
    table.peakBytes = 0;
}

void RestartBufferPeak() { Table().peakBytes = Table().liveBytes; }

void SetNewBufferFill(int fill) { Table().newBufferFill = fill; }

void SetNullForEmptyLocks(bool null) { Table().nullForEmptyLocks = null; }

}  // namespace stand_in
