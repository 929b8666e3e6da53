// The DV25 encoding of one frame, as a ratio to the frame period of its system (1001/30000 s
// or 1/25 s), for the test pictures from gentle to hardest, on one thread and spread over the
// processors as the device library does it. The aim: a tenth of a period, so that a preview
// stays well within one frame. A missed aim is printed with its figure. Each figure is the
// fastest of several repetitions, so that a busy machine disturbs it as little as it can.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <thread>

#include "firewire/dv/dv25.h"
#include "firewire/dv/parallel_encode.h"
#include "tests/native/test_dv25_pictures.h"

namespace {

using dv25::System;
using dv25_test::Picture;

constexpr int kRepetitions = 5;
constexpr double kAim = 0.1;

double FramePeriod(System system) {
    const dv25::FrameRate rate = dv25::FramesPerSecond(system);
    return double(rate.denominator) / double(rate.numerator);
}

const std::vector<Picture>& Pictures() {
    static const std::vector<Picture> pictures = [] {
        std::vector<Picture> all = dv25_test::AllPictures(System::k525_60);
        for (Picture& p : dv25_test::AllPictures(System::k625_50)) all.push_back(std::move(p));
        return all;
    }();
    return pictures;
}

std::string NameOf(const Picture& p) {
    return std::string(dv25_test::SystemName(p.system)) + " " + p.name;
}

constexpr char kParallel[] = " in parallel";

template <bool kInParallel>
void EncodeOne(benchmark::State& state, const Picture* picture) {
    std::vector<uint8_t> frame(dv25::FrameBytes(picture->system));
    const dv25::ByteSpan out(frame.data(), frame.size());
    for (auto _ : state) {
        if (kInParallel) {
            dv25::EncodeFrameInParallel(picture->bgrBottomUp.data(), picture->system,
                                        dv25::AspectRatio::k4x3, out);
        } else {
            dv25::EncodeFrame(picture->bgrBottomUp.data(), picture->system,
                              dv25::AspectRatio::k4x3, out);
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

class PeriodReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min" &&
                !run.error_occurred) {
                seconds_[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\nDV25 encoding of one frame, as a part of the frame period (%u processors):\n",
                    std::thread::hardware_concurrency());
        for (const Picture& p : Pictures()) {
            PrintLine(p, NameOf(p));
            PrintLine(p, NameOf(p) + kParallel);
        }
    }

private:
    void PrintLine(const Picture& p, const std::string& name) const {
        const auto found = seconds_.find(name);
        if (found == seconds_.end()) return;
        const double ratio = found->second / FramePeriod(p.system);
        std::printf("  %-38s %7.2f ms = %5.3f of %.2f ms", name.c_str(), found->second * 1e3,
                    ratio, FramePeriod(p.system) * 1e3);
        if (ratio <= kAim) {
            std::printf("   aim %.1f met\n", kAim);
        } else {
            std::printf("   aim %.1f MISSED by %.3f\n", kAim, ratio - kAim);
        }
    }

    std::map<std::string, double> seconds_;
};

double Fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

}  // namespace

int main(int argc, char** argv) {
    for (const Picture& p : Pictures()) {
        for (const bool inParallel : {false, true}) {
            const std::string name = NameOf(p) + (inParallel ? kParallel : "");
            benchmark::RegisterBenchmark(name.c_str(),
                                         inParallel ? EncodeOne<true> : EncodeOne<false>, &p)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(kRepetitions)
                ->ComputeStatistics("min", Fastest)
                ->ReportAggregatesOnly(true);
        }
    }
    benchmark::Initialize(&argc, argv);
    PeriodReporter reporter(benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
