// Memory for the host's buffers that outlives them: a freed buffer's block is kept and handed
// to a later allocation that fits it, as a real host's buffer pool hands out memory that is
// already committed. Only a few blocks and a bounded total are kept; the rest goes back to the
// C heap.
#pragma once

#include <cstddef>
#include <vector>

namespace stand_in {

class BufferPool;

// One block taken from the pool, given back when it is destroyed. Its bytes are zero, as a
// fresh calloc's are, whether the block is new or kept from an earlier buffer.
class PooledMemory {
public:
    PooledMemory() = default;
    PooledMemory(PooledMemory&& other) noexcept;
    PooledMemory& operator=(PooledMemory&& other) noexcept;
    PooledMemory(const PooledMemory&) = delete;
    PooledMemory& operator=(const PooledMemory&) = delete;
    ~PooledMemory();

    void* data() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    friend class BufferPool;
    PooledMemory(BufferPool* pool, void* data, size_t capacity)
        : pool_(pool), data_(data), capacity_(capacity) {}
    void GiveBack();

    BufferPool* pool_ = nullptr;
    void* data_ = nullptr;
    size_t capacity_ = 0;
};

class BufferPool {
public:
    static constexpr size_t kMostBlocks = 8;
    static constexpr size_t kMostBytes = 64u * 1024 * 1024;

    BufferPool() = default;
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;
    ~BufferPool();

    // At least `size` zeroed bytes (one for a size of 0); empty when the heap has none.
    PooledMemory Take(size_t size);

    size_t keptBlocks() const { return kept_.size(); }
    size_t keptBytes() const { return keptBytes_; }

private:
    friend class PooledMemory;
    struct Block {
        void* data;
        size_t capacity;
    };
    void Keep(void* data, size_t capacity);

    std::vector<Block> kept_;  // oldest first
    size_t keptBytes_ = 0;
};

}  // namespace stand_in
