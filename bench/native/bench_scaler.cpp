// The stand-in host's scaled reads for one preview (three channels with the same rectangles):
// the scaler, which computes its filter's weights once per read, against the tests' plain
// reference, which recomputes every weight in double, and against itself with the portable
// loops in both passes. Prints, from the same run, the ratios and the scaler's reads as a
// share of a PAL frame period.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/native/ratio_run.h"
#include "host/document/scaler.h"
#include "tests/shared/scaler_reference.h"

namespace {

using stand_in::ScaleRequest;

constexpr int kChannels = 3;
// 25 frames a second give 40 ms a frame, so a preview read in 10 ms is shown as 0.25 of a period.
constexpr double kPalFramePeriodSeconds = 1.0 / 25.0;

// One read of a document. The rectangles list top, left, bottom, right, so {252, 446, 828, 1474}
// is 576 rows of 1028 pixels. `name` is the printed label, the end of each benchmark's name and
// the key of the cached document, so it must be unique.
struct Workload {
    const char* name;
    int32_t width;
    int32_t height;
    int bits;
    PixelRect source;
    PixelRect destination;
};

// The reads the module asks for on the documents a user meets.
const Workload kWorkloads[] = {
    {"720x480 NTSC, one to one", 720, 480, 8, {0, 0, 480, 720}, {0, 0, 480, 720}},
    {"1920x1080 fit to PAL", 1920, 1080, 8, {0, 0, 1080, 1920}, {0, 0, 576, 716}},
    {"1920x1080 centre on PAL", 1920, 1080, 8, {252, 446, 828, 1474}, {252, 312, 828, 1032}},
    {"640x480 enlarged to NTSC", 640, 480, 8, {0, 0, 480, 640}, {0, 0, 478, 720}},
    {"6000x4000 48-bit fit to NTSC", 6000, 4000, 16, {0, 0, 4000, 6000}, {0, 0, 480, 720}},
};

// Samples take 16 bits each even for an 8-bit document. `planes` receives the output, one byte a
// sample, with the channels one after another.
struct Document {
    std::vector<std::vector<uint16_t>> channels;
    std::vector<uint8_t> planes;
};

// Creates a workload's document on first use and keeps it for the run, so all three variants read
// the same samples and write to the same buffer. The returned reference stays valid as others are
// added, because a std::map does not move its elements.
Document& DocumentFor(const Workload& w) {
    static std::map<std::string, Document> documents;
    Document& doc = documents[w.name];
    // Looking up a new name inserts an empty entry, so empty channels mark a document still to be
    // filled.
    if (doc.channels.empty()) {
        // The fixed seed repeats the same samples in each run.
        std::mt19937 random(1);
        std::uniform_int_distribution<uint32_t> value(0, w.bits == 8 ? 255 : 65535);
        // The largest workload takes 6000 x 4000 x 2 bytes for each channel, 144 MB in all, which
        // is why it is built once.
        doc.channels.assign(kChannels, std::vector<uint16_t>(size_t(w.width) * size_t(w.height)));
        for (auto& channel : doc.channels)
            for (auto& sample : channel) sample = uint16_t(value(random));
        const size_t plane = size_t(w.destination.bottom - w.destination.top) *
                             size_t(w.destination.right - w.destination.left);
        doc.planes.assign(plane * kChannels, 0);
    }
    return doc;
}

// The document is fetched before the timed loop, so building it is not measured. One iteration is
// a whole preview, all three channels, and the variants differ only in `read`.
template <typename ReadFn>
void ReadPreview(benchmark::State& state, const Workload& w, ReadFn read) {
    Document& doc = DocumentFor(w);
    const int32_t destWidth = w.destination.right - w.destination.left;
    const size_t plane = size_t(w.destination.bottom - w.destination.top) * size_t(destWidth);
    const ScaleRequest request{w.source, w.destination, w.destination};
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c) {
            const stand_in::SourcePlane source{doc.channels[size_t(c)].data(), w.width, w.height,
                                               w.bits};
            // Channel c starts c planes into the output: for a 576 x 716 destination a plane is
            // 412416 bytes, so channel 2 starts at 824832.
            const stand_in::TargetPlane target{doc.planes.data() + plane * size_t(c), destWidth, 1};
            read(source, request, target);
        }
        benchmark::DoNotOptimize(doc.planes.data());
        benchmark::ClobberMemory();
    }
}

void Scaled(benchmark::State& state, const Workload* w) {
    ReadPreview(state, *w, [](auto& source, auto& request, auto& target) {
        stand_in::ScalePlane(source, request, target);
    });
}

void PortableLoops(benchmark::State& state, const Workload* w) {
    ReadPreview(state, *w, [](auto& source, auto& request, auto& target) {
        stand_in::ScalePlaneWith(stand_in::ScaleLoops::kPortable, source, request, target);
    });
}

void Plain(benchmark::State& state, const Workload* w) {
    ReadPreview(state, *w, [](auto& source, auto& request, auto& target) {
        scaler_reference::ScalePlanePlainly(source, request, target);
    });
}

// The names must match the prefixes registered in main. A workload lacking any of its three times
// is skipped, which also avoids dividing by zero.
void PrintRatios(const ratio_run::SecondsReporter& run) {
    std::printf(
        "\nOne preview's reads (%d channels), the scaler against the plain reference and "
        "against itself with the portable loops:\n",
        kChannels);
    for (const Workload& w : kWorkloads) {
        const double scaled = run.Seconds(std::string("scaler/") + w.name);
        const double plain = run.Seconds(std::string("plain/") + w.name);
        const double portable = run.Seconds(std::string("portable/") + w.name);
        if (scaled <= 0 || plain <= 0 || portable <= 0) continue;
        // Both ratios put the scaler's time below the line, so above 1 means the scaler is faster:
        // 4 ms against a plain 40 ms prints 10.0 x.
        std::printf(
            "  %-32s scaler %8.3f ms  plain %9.3f ms  plain/scaler %6.1f x  "
            "scaler = %.2f of a PAL frame period  portable/scaler %4.2f x\n",
            w.name, scaled * 1e3, plain * 1e3, plain / scaled, scaled / kPalFramePeriodSeconds,
            portable / scaled);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const Workload& w : kWorkloads) {
        // The benchmarks keep the workload's address until they run, which holds because
        // kWorkloads lives as long as the program and the loop takes references to its elements.
        benchmark::RegisterBenchmark((std::string("scaler/") + w.name).c_str(), Scaled, &w)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("portable/") + w.name).c_str(), PortableLoops, &w)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("plain/") + w.name).c_str(), Plain, &w)
            ->Unit(benchmark::kMillisecond);
    }
    return ratio_run::RunAndPrintRatios(argc, argv, PrintRatios);
}
