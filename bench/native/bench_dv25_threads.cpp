// How the encoder pool scales: one whole frame of each test picture encoded by pools of 1, 2
// and 4 threads, in turn within each iteration so that a busy machine weighs on all three
// alike, and the speed-up of 2 and 4 threads over one. The aim: 4 threads at least 3 times as
// fast as one. A missed aim is printed with its figure. Each figure is the fastest single
// frame of the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/dv/parallel_encode.h"
#include "tests/native/test_dv25_pictures.h"

namespace {

using dv25::System;
using dv25_test::Picture;

constexpr std::array<unsigned, 3> kThreadCounts = {1, 2, 4};
constexpr double kAimWithFour = 3.0;

struct Scaling {
    Picture picture;
    std::array<double, kThreadCounts.size()> fastest;  // seconds per frame
};

std::vector<Scaling>& Results() {
    static std::vector<Scaling> results = [] {
        std::vector<Scaling> all;
        for (System system : {System::k525_60, System::k625_50}) {
            for (Picture& p : dv25_test::AllPictures(system)) {
                all.push_back({std::move(p), {1e9, 1e9, 1e9}});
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
    for (auto _ : state) {
        for (size_t c = 0; c < kThreadCounts.size(); ++c) {
            const auto start = std::chrono::steady_clock::now();
            PoolOf(c).Encode(picture.bgrBottomUp.data(), picture.system, dv25::AspectRatio::k4x3,
                             out);
            benchmark::DoNotOptimize(frame.data());
            benchmark::ClobberMemory();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            scaling->fastest[c] = std::min(scaling->fastest[c], took.count());
        }
    }
}

void PrintScaling() {
    std::printf(
        "\nDV25 encoder pool, fastest ms per frame and speed-up over one thread "
        "(%u processors):\n",
        std::thread::hardware_concurrency());
    for (const Scaling& s : Results()) {
        const double one = s.fastest[0], two = s.fastest[1], four = s.fastest[2];
        std::printf("  %-7s %-18s 1: %6.3f  2: %6.3f (%.2fx)  4: %6.3f (%.2fx)",
                    dv25_test::SystemName(s.picture.system), s.picture.name.c_str(), one * 1e3,
                    two * 1e3, one / two, four * 1e3, one / four);
        if (one / four >= kAimWithFour) {
            std::printf("   aim %.1fx met\n", kAimWithFour);
        } else {
            std::printf("   aim %.1fx MISSED by %.2f\n", kAimWithFour, kAimWithFour - one / four);
        }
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
    PrintScaling();
    benchmark::Shutdown();
    return 0;
}
