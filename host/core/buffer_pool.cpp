#include "host/core/buffer_pool.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace stand_in {

PooledMemory::PooledMemory(PooledMemory&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)),
      data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PooledMemory& PooledMemory::operator=(PooledMemory&& other) noexcept {
    if (this != &other) {
        GiveBack();
        pool_ = std::exchange(other.pool_, nullptr);
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

PooledMemory::~PooledMemory() { GiveBack(); }

void PooledMemory::GiveBack() {
    if (data_) pool_->Keep(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
}

BufferPool::~BufferPool() {
    for (const Block& block : kept_) std::free(block.data);
}

// The smallest kept block that fits, unless it would waste more than the request itself: a
// small buffer must not pin a frame-sized block that the next frame buffer needs.
PooledMemory BufferPool::Take(size_t size) {
    const size_t wanted = size > 0 ? size : 1;
    size_t best = kept_.size();
    for (size_t i = 0; i < kept_.size(); ++i) {
        const size_t capacity = kept_[i].capacity;
        if (capacity < wanted || capacity / 2 > wanted) continue;
        if (best == kept_.size() || capacity < kept_[best].capacity) best = i;
    }
    if (best < kept_.size()) {
        const Block block = kept_[best];
        kept_.erase(kept_.begin() + std::ptrdiff_t(best));
        keptBytes_ -= block.capacity;
        std::memset(block.data, 0, wanted);
        return PooledMemory(this, block.data, block.capacity);
    }
    void* data = std::calloc(wanted, 1);
    return data ? PooledMemory(this, data, wanted) : PooledMemory();
}

// Keeping never fails: when the bounds are reached the oldest blocks go back to the heap, and
// a block larger than the whole bound is not kept at all.
void BufferPool::Keep(void* data, size_t capacity) {
    if (capacity > kMostBytes) {
        std::free(data);
        return;
    }
    while (!kept_.empty() && (kept_.size() >= kMostBlocks || keptBytes_ + capacity > kMostBytes)) {
        std::free(kept_.front().data);
        keptBytes_ -= kept_.front().capacity;
        kept_.erase(kept_.begin());
    }
    try {
        kept_.push_back({data, capacity});
        keptBytes_ += capacity;
    } catch (...) {
        std::free(data);
    }
}

}  // namespace stand_in
