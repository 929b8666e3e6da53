#include "firewire/dv/parallel_encode.h"

#include <array>
#include <system_error>
#include <thread>

namespace dv25 {
namespace {

unsigned WorkerCount() {
    const unsigned processors = std::thread::hardware_concurrency();
    if (processors == 0) return 1;
    return processors < kMostWorkers ? processors : kMostWorkers;
}

struct Share {
    int first = 0;
    int count = 0;
    EncodeReport report;
    bool done = false;
};

}  // namespace

bool EncodeFrameInParallel(const uint8_t* picture, System system, AspectRatio aspect,
                           ByteSpan frame, EncodeReport* report) {
    const int sequences = DifSequences(system);
    const unsigned workers = WorkerCount();
    std::array<Share, kMostWorkers> shares;
    for (unsigned w = 0; w < workers; ++w) {
        shares[w].first = int(w) * sequences / int(workers);
        shares[w].count = int(w + 1) * sequences / int(workers) - shares[w].first;
    }
    auto encode = [&](Share& share) {
        share.done = EncodeSequences(picture, system, aspect, frame, share.first, share.count,
                                     &share.report);
    };
    std::array<std::thread, kMostWorkers> threads;
    unsigned started = 1;
    try {
        for (; started < workers; ++started) {
            threads[started] = std::thread(encode, std::ref(shares[started]));
        }
    } catch (const std::system_error&) {
        for (unsigned w = 1; w < started; ++w) threads[w].join();
        return EncodeFrame(picture, system, aspect, frame, report);
    }
    encode(shares[0]);
    for (unsigned w = 1; w < workers; ++w) threads[w].join();

    EncodeReport whole = shares[0].report;
    bool done = shares[0].done;
    for (unsigned w = 1; w < workers; ++w) {
        CombineReports(whole, shares[w].report);
        done = done && shares[w].done;
    }
    if (done && report != nullptr) *report = whole;
    return done;
}

}  // namespace dv25
