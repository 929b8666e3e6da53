#include "host/core/buffer_service.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "host/core/buffer_pool.h"
#include "host/base/call_gate.h"
#include "host/base/host_limits.h"

namespace stand_in {

namespace {

struct BufferRecord {
    PooledMemory memory;
    // The size asked for, which the byte counts use; the pool's block may be larger.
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

// Erasing the entry destroys its PooledMemory, and that returns the block to the pool. The key is
// deleted first because the iterator is invalid after the erase. Lock counts are left to the
// caller.
void Release(std::map<void*, BufferRecord>::iterator entry) {
    BufferTable& table = Table();
    table.liveBytes -= entry->second.size;
    delete static_cast<char*>(entry->first);
    table.buffers.erase(entry);
}

int16_t HOSTAPI Allocate(int32_t size, void** bufferHandle) {
    return ServeCall(
        "buffer.allocate", [&] { return std::to_string(size); }, kNaturalFailureCode,
        [&](const GateDecision& gate) -> int16_t {
            if (!bufferHandle) return kHostResultRefused;
            *bufferHandle = nullptr;
            if (gate.fail) return FailureCode(gate);
            if (size < 0 || size > kLargestAllocation) return kNaturalFailureCode;
            // A buffer of no bytes is still a buffer: it locks to an address unless the host is
            // set to give none.
            BufferTable& table = Table();
            // For a size of 0 the pool still gives one byte, so the buffer has an address to lock.
            // If a later step throws, this local gives the block back.
            PooledMemory memory = table.pool.Take(size_t(size));
            if (!memory) return kNaturalFailureCode;
            if (table.newBufferFill >= 0)
                std::memset(memory.data(), table.newBufferFill, size_t(size));
            // A one-byte heap object serves only as a unique key; the module gets the data address
            // from Lock alone.
            void* handle = new char;
            table.buffers[handle] = BufferRecord{std::move(memory), size, 0};
            table.liveBytes += size;
            // The peak only rises here: allocating 100 and 50 bytes and then freeing the 100
            // leaves 50 live and a peak of 150.
            table.peakBytes = std::max(table.peakBytes, table.liveBytes);
            *bufferHandle = handle;
            return 0;
        });
}

void* HOSTAPI Lock(void* bufferHandle, uint8_t moveHigh) {
    return ServeCall(
        "buffer.lock", [&] { return std::to_string(moveHigh); }, nullptr,
        [&](const GateDecision& gate) -> void* {
            BufferRecord* record = Find(bufferHandle);
            const bool givesAddress = !(record && record->size == 0 && Table().nullForEmptyLocks);
            if (gate.fail || !record || !givesAddress) return nullptr;
            // Locks nest, and each one needs its own unlock; a lock that gives null is not
            // counted.
            ++record->locks;
            ++Table().outstandingLocks;
            return record->memory.data();
        });
}

void HOSTAPI Unlock(void* bufferHandle) {
    ServeCall("buffer.unlock", false, [&](const GateDecision&) {
        BufferRecord* record = Find(bufferHandle);
        const bool locked = record && record->locks > 0;
        // An unlock too many, or one for an unknown handle, changes no count and is logged as 0.
        if (locked) {
            --record->locks;
            --Table().outstandingLocks;
        }
        return locked;
    });
}

// Freeing a locked buffer keeps its locks counted: they were never given back.
void HOSTAPI Free(void* bufferHandle) {
    ServeCall("buffer.free", false, [&](const GateDecision&) {
        auto entry = Table().buffers.find(bufferHandle);
        const bool known = entry != Table().buffers.end();
        if (known) Release(entry);
        return known;
    });
}

int32_t HOSTAPI SpaceAvailable() {
    // The answer is the allocation limit itself, however many bytes are live.
    return ServeCall("buffer.spaceAvailable", 0,
                     [](const GateDecision&) { return kLargestAllocation; });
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
    // Release lowers the live bytes to zero but not the locks, so they are reset here. The pool
    // keeps its blocks, and the fill and empty-lock settings stay.
    table.outstandingLocks = 0;
    table.peakBytes = 0;
}

void RestartBufferPeak() { Table().peakBytes = Table().liveBytes; }

void SetNewBufferFill(int fill) { Table().newBufferFill = fill; }

void SetNullForEmptyLocks(bool null) { Table().nullForEmptyLocks = null; }

}  // namespace stand_in
