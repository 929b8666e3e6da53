// A frame encoded by several threads at once: a pool of workers, started once and kept, that
// claim the frame's video segments one at a time from a shared counter, so that a busy part
// of the picture never holds up the others. The one part of the encoder that starts threads
// (and so may allocate, for them). The result is the same, byte for byte, as EncodeFrame's.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "firewire/dv/dv25.h"

namespace dv25 {

// The threads that encode one frame, the calling thread included.
constexpr unsigned kMostThreads = 4;

// One thread per processor, at most kMostThreads.
unsigned DefaultThreads();

class EncoderPool;

// Starts one worker that runs body(pool, index). The default starter is std::thread's own; a
// starter may throw (std::system_error, std::bad_alloc) as std::thread may.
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
    // worker has let go of it; calls from several threads take their turns.
    bool Encode(const uint8_t* picture, System system, AspectRatio aspect, ByteSpan frame,
                EncodeReport* report = nullptr);

private:
    struct Job {
        const uint8_t* picture = nullptr;
        System system = System::k525_60;
        AspectRatio aspect = AspectRatio::k4x3;
        uint8_t* frame = nullptr;
        uint32_t number = 0;  // which frame of the pool's this is
    };

    static void RunWorker(EncoderPool* pool, unsigned index);
    bool Claim(const Job& job, int& segment);
    void Work(const Job& job, EncodeReport& seen);

    std::mutex turn_;  // held by the one Encode call at work
    std::mutex mutex_;
    std::condition_variable wake_;  // a new frame, or the end
    std::condition_variable left_;  // the last worker at work left the frame
    bool stopping_ = false;
    unsigned inside_ = 0;  // workers that may still write into the current frame
    Job job_;
    // The current frame's number (high half) and its next segment, in order of sequence (low
    // half): a worker that wakes late finds another number there and leaves the frame alone.
    std::atomic<uint64_t> ticket_{0};
    std::array<EncodeReport, kMostThreads> reports_;  // one per thread; [0] the caller's
    std::array<std::thread, kMostThreads - 1> threads_;
    unsigned workers_ = 0;
};

}  // namespace dv25
