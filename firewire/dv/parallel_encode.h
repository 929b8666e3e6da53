// A frame encoded by several threads at once: a pool of workers, started once and kept, that
// claim the frame's video segments from a shared counter, in runs of neighbouring segments
// that shorten to single ones as the frame nears its end, so that a busy part of the picture
// never holds up the others. The one part of the encoder that starts threads (and so may
// allocate, for them). The result is the same, byte for byte, as EncodeFrame's.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "firewire/dv/dv25.h"

namespace dv25 {

// The threads that encode one frame, the calling thread included.
constexpr unsigned kMostThreads = 4;

// How long a thread that has run out of work polls for more before it sleeps. Waking a
// sleeping thread costs its waker tens of microseconds and the sleeper up to a hundred on a
// busy or virtual machine, more than a whole short frame's share; polling this long after a
// frame costs an idle device nothing it would notice (a frame period is 33 or 40 ms).
constexpr std::chrono::microseconds kPollBeforeSleeping{50};

// One thread per processor, at most kMostThreads.
unsigned DefaultThreads();

class EncoderPool;

// Starts worker number `index` (1 for the first), a thread that runs body(pool, index). The
// default starter is std::thread's own; a starter may throw (std::system_error, std::bad_alloc)
// as std::thread may.
using WorkerBody = void (*)(EncoderPool* pool, unsigned index);
using WorkerStarter = std::thread (*)(WorkerBody body, EncoderPool* pool, unsigned index);

class EncoderPool {
public:
    // Starts threads - 1 workers (threads is at least 1 and at most kMostThreads). A worker
    // that cannot be started leaves the pool with the ones it has; with none, the calling
    // thread encodes each frame alone.
    explicit EncoderPool(unsigned threads = DefaultThreads(), WorkerStarter start = nullptr);
    ~EncoderPool();
    EncoderPool(const EncoderPool&) = delete;
    EncoderPool& operator=(const EncoderPool&) = delete;

    // The threads that take part in each frame, the calling thread included.
    unsigned threads() const { return workers_ + 1; }

    // As EncodeFrame. The calling thread works on the frame too, and returns when every
    // segment is written; calls from several threads take their turns.
    bool Encode(const uint8_t* picture, System system, AspectRatio aspect, ByteSpan frame,
                EncodeReport* report = nullptr);

private:
    struct Job {
        const uint8_t* picture = nullptr;
        System system = System::k525_60;
        AspectRatio aspect = AspectRatio::k4x3;
        uint8_t* frame = nullptr;
    };

    // What one thread did in the last frame it took part in, on a cache line of its own.
    struct alignas(64) Share {
        std::atomic<uint32_t> frame{0};  // that frame's number, stored once the rest is
        uint32_t segments = 0;           // the segments it wrote
        EncodeReport report;
    };

    static void RunWorker(EncoderPool* pool, unsigned index);
    bool Claim(uint64_t& ticket, uint32_t& first, uint32_t& count);
    void EncodeShare(Share& share, uint64_t& ticket);
    void WaitForFrameAfter(uint64_t ticket);
    uint32_t SegmentsWritten(uint32_t frame);
    void WaitUntilWritten(uint32_t frame, uint32_t segments);

    // What every thread reads for every claim, on a line of its own: the claim, and the job
    // it is a claim on.
    struct alignas(64) Current {
        // The frame's number (high half), its segment count (next 16 bits) and its next
        // unclaimed segment (low 16 bits). Whoever claims a segment may read `job`: the frame
        // cannot end, nor the job change, before that segment is written.
        std::atomic<uint64_t> ticket{0};
        Job job;
    };
    Current current_;
    std::array<Share, kMostThreads> shares_;  // [0] the calling thread's

    std::mutex turn_;                        // held by the one Encode call at work
    std::mutex mutex_;                       // guards the sleeping below
    std::condition_variable wake_;           // a new frame, or the end
    std::condition_variable written_;        // a thread has written its share of the frame
    std::atomic<unsigned> asleep_{0};        // workers asleep on wake_
    std::atomic<bool> callerAsleep_{false};  // Encode asleep on written_
    std::atomic<bool> stopping_{false};
    std::array<std::thread, kMostThreads - 1> threads_;
    unsigned workers_ = 0;
};

}  // namespace dv25
