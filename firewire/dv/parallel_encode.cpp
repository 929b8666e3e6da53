#include "firewire/dv/parallel_encode.h"

#include <emmintrin.h>

#include <exception>

#include "firewire/dv/sequence_parts.h"
#include "firewire/dv/video_layout.h"
#include "firewire/dv/video_segment.h"

namespace dv25 {
namespace {

std::thread StartThread(WorkerBody body, EncoderPool* pool, unsigned index) {
    return std::thread(body, pool, index);
}

// The ticket's three parts, as EncoderPool::Current describes them.
constexpr uint64_t Ticket(uint32_t frame, uint32_t segments) {
    return uint64_t(frame) << 32 | uint64_t(segments) << 16;
}
constexpr uint32_t FrameNumber(uint64_t ticket) { return uint32_t(ticket >> 32); }
constexpr uint32_t Segments(uint64_t ticket) { return uint32_t(ticket >> 16) & 0xFFFFu; }
constexpr uint32_t NextSegment(uint64_t ticket) { return uint32_t(ticket) & 0xFFFFu; }
static_assert(DifSequences(System::k625_50) * kSegmentsPerSequence <= 0xFFFF,
              "a segment number fits its part of the ticket");

// Each thread's even share of what is left of a frame is claimed in about this many pieces.
constexpr uint32_t kPiecesPerShare = 4;

// The segments one claim takes. The first claims are long, so that threads seldom meet on
// the ticket and each runs through neighbouring segments, whose macroblocks the encoder
// fetches ahead; the last ones are single segments, so that the threads end together.
uint32_t ClaimSize(uint32_t left, unsigned threads) {
    const uint32_t size = left / (kPiecesPerShare * threads);
    return size > 0 ? size : 1;
}

// Polls `ready` for kPollBeforeSleeping. The pause between polls keeps the polling thread from
// flooding the processor's memory pipeline and hands a hardware twin its share.
template <typename Ready>
bool PollFor(const Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + kPollBeforeSleeping;
    do {
        if (ready()) return true;
        _mm_pause();
    } while (std::chrono::steady_clock::now() < until);
    return ready();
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
        stopping_.store(true);
    }
    wake_.notify_all();
    for (unsigned w = 0; w < workers_; ++w) threads_[w].join();
}

// Claims the current frame's next few segments, `count` from `first`. False, with `ticket`
// the ticket it found, once every segment of the frame is claimed.
bool EncoderPool::Claim(uint64_t& ticket, uint32_t& first, uint32_t& count) {
    ticket = current_.ticket.load(std::memory_order_acquire);
    do {
        const uint32_t left = Segments(ticket) - NextSegment(ticket);
        if (left == 0) return false;
        count = ClaimSize(left, threads());
    } while (!current_.ticket.compare_exchange_weak(
        ticket, ticket + count, std::memory_order_acq_rel, std::memory_order_acquire));
    first = NextSegment(ticket);
    return true;
}

// Encodes what it can claim of the current frame, then tells in `share` what it did. All its
// claims are on one frame: the next cannot begin before this share is told.
void EncoderPool::EncodeShare(Share& share, uint64_t& ticket) {
    uint32_t written = 0, first = 0, count = 0;
    EncodeReport seen = EmptyReport();
    while (Claim(ticket, first, count)) {
        const Job job = current_.job;
        for (uint32_t s = first; s < first + count; ++s) {
            const int sequence = int(s) / kSegmentsPerSequence;
            const int segment = int(s) % kSegmentsPerSequence;
            uint8_t* start = job.frame + size_t(sequence) * kDifSequenceBytes;
            if (segment == 0) WriteControlBlocks(job.system, job.aspect, sequence, start);
            AccountSegment(EncodeVideoSegment(job.picture, job.system, sequence, segment, start),
                           seen);
        }
        written += count;
    }
    if (written == 0) return;
    share.segments = written;
    share.report = seen;
    share.frame.store(FrameNumber(ticket));
    if (callerAsleep_.load()) {
        { std::lock_guard<std::mutex> lock(mutex_); }
        written_.notify_one();
    }
}

// A worker that counts itself asleep before it looks at the ticket a last time, under the
// mutex, can never miss a frame: Encode either finds it counted and wakes it, or published
// the frame before that last look.
void EncoderPool::WaitForFrameAfter(uint64_t ticket) {
    const auto moved = [&] { return stopping_.load() || current_.ticket.load() != ticket; };
    if (PollFor(moved)) return;
    std::unique_lock<std::mutex> lock(mutex_);
    asleep_.fetch_add(1);
    wake_.wait(lock, moved);
    asleep_.fetch_sub(1);
}

uint32_t EncoderPool::SegmentsWritten(uint32_t frame) {
    uint32_t written = 0;
    for (const Share& share : shares_) {
        if (share.frame.load() == frame) written += share.segments;
    }
    return written;
}

// The same handshake as the workers', the other way round.
void EncoderPool::WaitUntilWritten(uint32_t frame, uint32_t segments) {
    const auto written = [&] { return SegmentsWritten(frame) == segments; };
    if (PollFor(written)) return;
    std::unique_lock<std::mutex> lock(mutex_);
    callerAsleep_.store(true);
    written_.wait(lock, written);
    callerAsleep_.store(false);
}

// Encodes its share of each frame, then waits for the next. Nothing in here throws: the
// encoder allocates nothing, and a lock or a wait that fails ends the process in the standard
// library itself.
void EncoderPool::RunWorker(EncoderPool* pool, unsigned index) {
    uint64_t ticket = 0;
    while (!pool->stopping_.load()) {
        pool->EncodeShare(pool->shares_[index], ticket);
        pool->WaitForFrameAfter(ticket);
    }
}

bool EncoderPool::Encode(const uint8_t* picture, System system, AspectRatio aspect, ByteSpan frame,
                         EncodeReport* report) {
    if (picture == nullptr || frame.data() == nullptr || frame.size() != FrameBytes(system)) {
        return false;
    }
    std::lock_guard<std::mutex> turn(turn_);
    const uint32_t segments = uint32_t(DifSequences(system) * kSegmentsPerSequence);
    const uint32_t number = FrameNumber(current_.ticket.load(std::memory_order_relaxed)) + 1;
    // No thread reads the job until it has claimed a segment of this frame.
    current_.job = Job{picture, system, aspect, frame.data()};
    current_.ticket.store(Ticket(number, segments));
    // Workers still polling see the ticket by themselves; only sleeping ones need the wake.
    if (asleep_.load() != 0) {
        { std::lock_guard<std::mutex> lock(mutex_); }
        wake_.notify_all();
    }
    uint64_t ticket = 0;
    EncodeShare(shares_[0], ticket);
    WaitUntilWritten(number, segments);

    if (report != nullptr) {
        EncodeReport whole = EmptyReport();
        for (const Share& share : shares_) {
            if (share.frame.load() == number) CombineReports(whole, share.report);
        }
        *report = whole;
    }
    return true;
}

}  // namespace dv25
