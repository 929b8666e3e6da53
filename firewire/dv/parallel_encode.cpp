#include "firewire/dv/parallel_encode.h"

#include <exception>

#include "firewire/dv/sequence_parts.h"
#include "firewire/dv/video_layout.h"

namespace dv25 {
namespace {

std::thread StartThread(WorkerBody body, EncoderPool* pool, unsigned index) {
    return std::thread(body, pool, index);
}

}  // namespace

unsigned DefaultThreads() {
    const unsigned processors = std::thread::hardware_concurrency();
    if (processors == 0) return 1;
    return processors < kMostThreads ? processors : kMostThreads;
}

EncoderPool::EncoderPool(unsigned threads, WorkerStarter start) {
    if (start == nullptr) start = StartThread;
    const unsigned wanted = threads < 1 ? 0 : (threads > kMostThreads ? kMostThreads : threads) - 1;
    for (; workers_ < wanted; ++workers_) {
        try {
            threads_[workers_] = start(RunWorker, this, workers_ + 1);
        } catch (const std::exception&) {
            break;  // the workers started so far share the frames with the calling thread
        }
    }
}

EncoderPool::~EncoderPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (unsigned w = 0; w < workers_; ++w) threads_[w].join();
}

bool EncoderPool::Claim(const Job& job, int& segment) {
    const uint64_t segments = uint64_t(DifSequences(job.system)) * kSegmentsPerSequence;
    uint64_t ticket = ticket_.load(std::memory_order_relaxed);
    for (;;) {
        if (ticket >> 32 != job.number || (ticket & 0xFFFFFFFFu) >= segments) return false;
        if (ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_relaxed)) {
            segment = int(ticket & 0xFFFFFFFFu);
            return true;
        }
    }
}

// Writes what it saw into `seen` once it has claimed its last segment: the threads' reports
// share a cache line, and a write to it for every segment would slow them all.
void EncoderPool::Work(const Job& job, EncodeReport& seen) {
    EncodeReport mine = EmptyReport();
    int claimed = 0;
    while (Claim(job, claimed)) {
        const int sequence = claimed / kSegmentsPerSequence;
        const int segment = claimed % kSegmentsPerSequence;
        uint8_t* start = job.frame + size_t(sequence) * kDifSequenceBytes;
        if (segment == 0) WriteControlBlocks(job.system, job.aspect, sequence, start);
        AccountSegment(EncodeVideoSegment(job.picture, job.system, sequence, segment, start),
                       mine);
    }
    seen = mine;
}

// Waits for each frame, works on it, and says when it has left it. Nothing in here throws:
// the encoder allocates nothing, and a lock or a wait that fails ends the process in the
// standard library itself.
void EncoderPool::RunWorker(EncoderPool* pool, unsigned index) {
    std::unique_lock<std::mutex> lock(pool->mutex_);
    uint32_t done = 0;
    for (;;) {
        pool->wake_.wait(lock, [&] { return pool->stopping_ || pool->job_.number != done; });
        if (pool->stopping_) return;
        const Job job = pool->job_;
        done = job.number;
        ++pool->inside_;
        lock.unlock();
        pool->Work(job, pool->reports_[index]);
        lock.lock();
        if (--pool->inside_ == 0) pool->left_.notify_one();
    }
}

bool EncoderPool::Encode(const uint8_t* picture, System system, AspectRatio aspect, ByteSpan frame,
                         EncodeReport* report) {
    if (picture == nullptr || frame.data() == nullptr || frame.size() != FrameBytes(system)) {
        return false;
    }
    std::lock_guard<std::mutex> turn(turn_);
    Job job{picture, system, aspect, frame.data(), 0};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job.number = job_.number + 1;
        job_ = job;
        for (EncodeReport& r : reports_) r = EmptyReport();
        ticket_.store(uint64_t(job.number) << 32, std::memory_order_relaxed);
    }
    wake_.notify_all();
    Work(job, reports_[0]);
    // Every segment is claimed; wait for the workers still writing theirs.
    std::unique_lock<std::mutex> lock(mutex_);
    left_.wait(lock, [this] { return inside_ == 0; });

    EncodeReport whole = reports_[0];
    for (unsigned t = 1; t < threads(); ++t) CombineReports(whole, reports_[t]);
    if (report != nullptr) *report = whole;
    return true;
}

}  // namespace dv25
