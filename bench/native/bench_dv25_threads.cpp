// How the encoder pool scales: one whole frame of each test picture encoded by pools of 1, 2
// and 4 threads, in turn within each iteration so that a busy machine weighs on all three
// alike, and the speed-up of 2 and 4 threads over one. Each pool encodes two frames a turn:
// one after standing idle, its workers asleep as they are between a device's frames, and one
// straight after it, its workers still polling. The aim: 4 threads at least 3 times as fast
// as one. A missed aim is printed with its figure. Each figure is the fastest single frame of
// the run.
//
// What waking costs on this machine is measured too, in the way the pool wakes its workers,
// with what it leaves of the aim on a frame after idle: the calling thread starts late by its
// own wake call, each worker by its wake-up, and all of them share the one thread's work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/dv/parallel_encode.h"
#include "tests/native/test_dv25_pictures.h"

namespace {

using Clock = std::chrono::steady_clock;
using dv25::System;
using dv25_test::Picture;

constexpr std::array<unsigned, 3> kThreadCounts = {1, 2, 4};
constexpr double kAimWithFour = 3.0;

enum Moment { kAfterIdle, kInARow, kMoments };

struct Scaling {
    Picture picture;
    // Seconds per frame, by moment and thread count.
    std::array<std::array<double, kThreadCounts.size()>, kMoments> fastest;
    bool ran = false;  // not when the command line left it out
};

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::vector<Scaling>& Results() {
    static std::vector<Scaling> results = [] {
        std::vector<Scaling> all;
        for (System system : {System::k525_60, System::k625_50}) {
            for (Picture& p : dv25_test::AllPictures(system)) {
                Scaling s{std::move(p), {}};
                for (auto& moment : s.fastest) moment.fill(1e9);
                all.push_back(std::move(s));
            }
        }
        return all;
    }();
    return results;
}

// One pool per thread count, kept for the whole run as the device library keeps its own.
dv25::EncoderPool& PoolOf(size_t count) {
    static std::array<std::unique_ptr<dv25::EncoderPool>, kThreadCounts.size()> pools;
    if (!pools[count]) pools[count] = std::make_unique<dv25::EncoderPool>(kThreadCounts[count]);
    return *pools[count];
}

void EncodeInPools(benchmark::State& state, Scaling* scaling) {
    const Picture& picture = scaling->picture;
    std::vector<uint8_t> frame(dv25::FrameBytes(picture.system));
    const dv25::ByteSpan out(frame.data(), frame.size());
    for (size_t c = 0; c < kThreadCounts.size(); ++c) {
        if (PoolOf(c).threads() != kThreadCounts[c]) {
            state.SkipWithError("a pool could not start its workers");
            return;
        }
    }
    scaling->ran = true;
    for (auto _ : state) {
        for (size_t c = 0; c < kThreadCounts.size(); ++c) {
            std::this_thread::sleep_for(2 * dv25::kPollBeforeSleeping);
            for (int moment = kAfterIdle; moment < kMoments; ++moment) {
                const auto start = Clock::now();
                PoolOf(c).Encode(picture.bgrBottomUp.data(), picture.system,
                                 dv25::AspectRatio::k4x3, out);
                benchmark::DoNotOptimize(frame.data());
                benchmark::ClobberMemory();
                double& fastest = scaling->fastest[moment][c];
                fastest = std::min(fastest, Seconds(start, Clock::now()));
            }
        }
    }
}

// Waking kMostThreads - 1 sleeping threads at once, as the pool does: how long the waker's
// call takes and how late the sleepers run (the sum over them), in seconds, of each wake.
struct WakeCost {
    std::vector<double> calls;
    std::vector<double> sleepersLate;
};

double Fastest(std::vector<double> seconds) {
    return *std::min_element(seconds.begin(), seconds.end());
}

double Median(std::vector<double> seconds) {
    std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
    return seconds[seconds.size() / 2];
}

WakeCost MeasureWakeCost() {
    constexpr unsigned kSleepers = dv25::kMostThreads - 1;
    constexpr int kWakes = 400;
    std::mutex mutex;
    std::condition_variable wake;
    unsigned round = 0;
    bool stopping = false;
    Clock::time_point sent;
    std::array<Clock::time_point, kSleepers> woke;
    std::atomic<unsigned> awake{0};
    std::vector<std::thread> sleepers;
    for (unsigned s = 0; s < kSleepers; ++s) {
        sleepers.emplace_back([&, s] {
            unsigned seen = 0;
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                wake.wait(lock, [&] { return stopping || round != seen; });
                if (stopping) return;
                seen = round;
                woke[s] = Clock::now();
                awake.fetch_add(1);
            }
        });
    }
    WakeCost cost;
    for (int w = 0; w < kWakes; ++w) {
        std::this_thread::sleep_for(2 * dv25::kPollBeforeSleeping);
        awake.store(0);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++round;
            sent = Clock::now();
        }
        wake.notify_all();
        const double call = Seconds(sent, Clock::now());
        while (awake.load() < kSleepers) std::this_thread::yield();
        std::lock_guard<std::mutex> lock(mutex);
        double late = 0;
        for (const Clock::time_point& t : woke) late += Seconds(sent, t);
        cost.calls.push_back(call);
        cost.sleepersLate.push_back(late);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : sleepers) t.join();
    return cost;
}

void PrintAim(const char* moment, double four) {
    if (four >= kAimWithFour) {
        std::printf("  %s: aim met", moment);
    } else {
        std::printf("  %s: aim MISSED by %.2f", moment, kAimWithFour - four);
    }
}

void PrintScaling(const WakeCost& wake) {
    const double call = Fastest(wake.calls), late = Fastest(wake.sleepersLate);
    std::printf(
        "\nWaking %u sleeping threads at once: the call takes %.1f us (median %.1f), and they "
        "run %.1f us late in all (median %.1f).\n",
        dv25::kMostThreads - 1, call * 1e6, Median(wake.calls) * 1e6, late * 1e6,
        Median(wake.sleepersLate) * 1e6);
    std::printf(
        "\nDV25 encoder pool, fastest ms per frame and speed-up over one thread (%u "
        "processors), after idle | in a row; 'reach' is what the fastest wake leaves of 4 "
        "threads' speed-up after idle, aim %.1fx:\n",
        std::thread::hardware_concurrency(), kAimWithFour);
    for (const Scaling& s : Results()) {
        if (!s.ran) continue;
        std::printf("  %-7s %-18s", dv25_test::SystemName(s.picture.system),
                    s.picture.name.c_str());
        for (int moment = kAfterIdle; moment < kMoments; ++moment) {
            const auto& f = s.fastest[moment];
            std::printf(" %s1: %6.3f  2: %6.3f (%.2fx)  4: %6.3f (%.2fx)", moment ? "| " : "",
                        f[0] * 1e3, f[1] * 1e3, f[0] / f[1], f[2] * 1e3, f[0] / f[2]);
        }
        const double one = s.fastest[kAfterIdle][0];
        const double reach = one * dv25::kMostThreads / (one + call + late);
        std::printf("  reach %.2fx\n   ", reach);
        PrintAim("after idle", one / s.fastest[kAfterIdle][2]);
        PrintAim("in a row", s.fastest[kInARow][0] / s.fastest[kInARow][2]);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (Scaling& s : Results()) {
        const std::string name =
            std::string(dv25_test::SystemName(s.picture.system)) + " " + s.picture.name;
        benchmark::RegisterBenchmark(name.c_str(), EncodeInPools, &s)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(1.0);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintScaling(MeasureWakeCost());
    benchmark::Shutdown();
    return 0;
}
