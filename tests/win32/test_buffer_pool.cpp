// The memory behind the host's buffers: kept after a buffer is freed and handed to a later
// one that fits, zeroed as fresh memory is, within the pool's bounds; and the buffer service's
// accounting unchanged by it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/core/buffer_pool.h"
#include "host/core/buffer_service.h"

namespace {

using stand_in::BufferPool;
using stand_in::PooledMemory;

// Checks that memory given back to a pool is cleared and handed to a later request it fits, and
// that the pool stays within its bounds. Each pool test makes its own BufferPool and lets
// PooledMemory objects end in an inner block, since their end is what gives a block back; the
// counts are read after that. The last test goes through the buffer service instead, whose state
// outlives a test, so it frees all buffers before and after its work. AllZero compares byte by
// byte and gives true for a size of 0.
bool AllZero(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

TEST(BufferPool, FreedBlockIsReusedZeroedForARequestItFits) {
    BufferPool pool;
    void* first = nullptr;
    {
        PooledMemory memory = pool.Take(1000);
        ASSERT_TRUE(memory);
        first = memory.data();
        // Without this pattern the block might read zero below only because nothing had been
        // written to it.
        std::memset(first, 0xAB, 1000);
    }
    EXPECT_EQ(pool.keptBlocks(), 1u);
    EXPECT_EQ(pool.keptBytes(), 1000u);
    // 900 fits the kept 1000 and leaves 100 unused, so the same address must come back, and the
    // pool then keeps nothing.
    PooledMemory again = pool.Take(900);
    EXPECT_EQ(again.data(), first);
    EXPECT_TRUE(AllZero(again.data(), 900));
    EXPECT_EQ(pool.keptBlocks(), 0u);
}

struct FitCase {
    size_t kept;
    size_t wanted;
    bool reused;
};

TEST(BufferPool, ABlockIsReusedOnlyWhenItFitsWithoutWastingMoreThanTheRequest) {
    // The unused rest may be as large as the request but no larger: 1000 kept for 500 leaves 500
    // and is reused, for 499 it leaves 501 and is not. A request of 0 still yields memory.
    const FitCase cases[] = {
        {1000, 1000, true},  {1000, 500, true}, {1000, 499, false},
        {1000, 1001, false}, {1, 0, true},      {4096, 0, false},
    };
    for (const FitCase& c : cases) {
        // A pool for each row, so that no block kept by an earlier row can serve this one.
        BufferPool pool;
        void* kept = nullptr;
        {
            PooledMemory memory = pool.Take(c.kept);
            kept = memory.data();
        }
        PooledMemory next = pool.Take(c.wanted);
        ASSERT_TRUE(next);
        EXPECT_EQ(next.data() == kept, c.reused) << c.kept << " kept, " << c.wanted << " wanted";
    }
}

TEST(BufferPool, SmallestFittingBlockIsChosen) {
    BufferPool pool;
    void* small = nullptr;
    {
        // Both blocks pass the waste rule for 1000 (900 and 200 left over), so size alone decides.
        // Locals end in reverse order, so the 1900 block goes back last, and a pool that took the
        // latest block would fail.
        PooledMemory large = pool.Take(1900);
        PooledMemory smaller = pool.Take(1200);
        small = smaller.data();
    }
    EXPECT_EQ(pool.keptBlocks(), 2u);
    PooledMemory next = pool.Take(1000);
    EXPECT_EQ(next.data(), small);
}

TEST(BufferPool, KeepsAtMostItsBlocksAndBytes) {
    BufferPool pool;
    {
        std::vector<PooledMemory> many;
        // The vector holds every block until it ends, so three more than the bound come back
        // together.
        for (size_t i = 0; i < BufferPool::kMostBlocks + 3; ++i) many.push_back(pool.Take(64));
    }
    EXPECT_EQ(pool.keptBlocks(), BufferPool::kMostBlocks);
    {
        // Each is just over half the byte bound, so keeping both would exceed it.
        PooledMemory half = pool.Take(BufferPool::kMostBytes / 2 + 1);
        PooledMemory other = pool.Take(BufferPool::kMostBytes / 2 + 1);
        ASSERT_TRUE(half && other);
    }
    EXPECT_LE(pool.keptBytes(), BufferPool::kMostBytes);
    EXPECT_LE(pool.keptBlocks(), BufferPool::kMostBlocks);
    { PooledMemory huge = pool.Take(BufferPool::kMostBytes + 1); }
    EXPECT_LE(pool.keptBytes(), BufferPool::kMostBytes);
}

TEST(BufferPool, MovedMemoryIsGivenBackOnce) {
    BufferPool pool;
    {
        PooledMemory a = pool.Take(100);
        PooledMemory b = std::move(a);
        EXPECT_FALSE(a);
        PooledMemory c = pool.Take(100);
        c = std::move(b);  // c's own block goes back now, b's when c ends
        EXPECT_EQ(pool.keptBlocks(), 1u);
    }
    // Two blocks were taken and two are kept; a third would mean that a moved-from object gave its
    // block back as well.
    EXPECT_EQ(pool.keptBlocks(), 2u);
}

// Through the buffer service: a buffer made after another was freed reads zero and counts as
// a new buffer; the peak is the most live at once.
TEST(BufferServicePool, ReusedMemoryReadsZeroAndAccountingIsUnchanged) {
    stand_in::FreeAllBuffers();
    const host_api::BufferProcs& procs = stand_in::BufferService();
    void* handle = nullptr;
    ASSERT_EQ(procs.allocate(4096, &handle), 0);
    auto* data = static_cast<uint8_t*>(procs.lock(handle, 0));
    ASSERT_NE(data, nullptr);
    std::memset(data, 0x5A, 4096);
    procs.unlock(handle);
    procs.free(handle);
    EXPECT_EQ(stand_in::CountBuffers().live, 0);
    EXPECT_EQ(stand_in::CountBuffers().liveBytes, 0);

    void* next = nullptr;
    // 4000 fits the freed 4096 with 96 left over. The service counts the size asked for, so
    // liveBytes is 4000, and the peak stays 4096 because the two buffers never lived at once.
    ASSERT_EQ(procs.allocate(4000, &next), 0);
    void* reused = procs.lock(next, 0);
    ASSERT_NE(reused, nullptr);
    EXPECT_TRUE(AllZero(reused, 4000));
    const stand_in::BufferCounts counts = stand_in::CountBuffers();
    EXPECT_EQ(counts.live, 1);
    EXPECT_EQ(counts.locks, 1);
    EXPECT_EQ(counts.liveBytes, 4000);
    EXPECT_EQ(counts.peakBytes, 4096);
    procs.unlock(next);
    procs.free(next);
    stand_in::FreeAllBuffers();
}

}  // namespace
