// The module's own pixel work for one preview, each as a ratio to a memcpy of the same bytes
// measured in the same run: the frame composition of a PAL frame (exact size, centred with
// gray bands, with transparency), the gray expansion and the indexed lookup, beside the
// straightforward byte-by-byte version of each. A missed aim is printed with its figure.
// Each figure is the fastest of several repetitions, so that a busy machine disturbs the
// ratios as little as it can.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/native/ratio_run.h"
#include "bench/shared/compose_cases.h"
#include "interface/device_library.h"
#include "module/render/frame_composition.h"
#include "module/render/planar_image.h"
#include "tests/shared/reference_composition.h"

namespace {

using compose_cases::ComposeCase;
using compose_cases::kComposeCases;
using frame_math::ByteSpan;
using frame_math::ConstByteSpan;

constexpr int kWidth = device_api::kFrameWidth;
constexpr int kLines = device_api::kPalLines;
constexpr size_t kFrameBytes = size_t(kLines) * device_api::kFrameLineBytes;  // 1244160
// One byte per pixel and colour plane: 720 x 576 gives 414720. A picture of four planes takes
// 1658880 bytes, and the three planes written by the indexed lookup take 1244160, as many as the
// composed frame.
constexpr size_t kPalPlane = size_t(kWidth) * kLines;
constexpr int kRepetitions = 7;

// Hashes the index instead of drawing random numbers, so the bytes depend on nothing but their
// position: the fast and the plain version of each piece of work read identical input, in every
// run. Index 0 gives 0.
uint8_t Noise(size_t i) {
    uint32_t h = uint32_t(i) * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return uint8_t(h >> 24);
}

std::vector<uint8_t> NoiseBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = Noise(i);
    return bytes;
}

// Filled on the first call and then shared by both composition benchmarks and SameFrames, so it
// has to stay unmodified. The size is that of the largest case; a narrower one reads only the
// front of it.
const std::vector<uint8_t>& Planes() {
    static const std::vector<uint8_t> planes = NoiseBytes(4 * kPalPlane);
    return planes;
}

void Memcpy(benchmark::State& state, size_t bytes) {
    const std::vector<uint8_t> from = NoiseBytes(bytes);
    std::vector<uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // Passing the pointer out and then clobbering memory makes the compiler treat the copied
        // bytes as read. Without the pair it could drop the copy, since nothing else uses `to`,
        // and every ratio would lose its base.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void ComposeFast(benchmark::State& state, const ComposeCase* w) {
    std::vector<uint8_t> frame(kFrameBytes);
    // The length covers four planes of the case's own size, not of the full frame: for 716 x 576
    // that is 1649664 of the 1658880 noise bytes. The output keeps the full frame size in every
    // case, so all cases divide by the same memcpy.
    const ConstByteSpan planes{Planes().data(), 4 * size_t(w->width) * size_t(w->height)};
    for (auto _ : state) {
        frame_math::ComposeFrame(planes, ByteSpan{frame.data(), frame.size()}, w->width, w->height,
                                 kLines, w->transparency);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

void ComposePlain(benchmark::State& state, const ComposeCase* w) {
    std::vector<uint8_t> frame(kFrameBytes);
    for (auto _ : state) {
        reference_composition::ComposePlainly(Planes().data(), w->width, w->height, kLines,
                                              w->transparency, frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

// Composes once more outside the timing and compares every byte with the reference. The buffer
// starts zeroed, so a byte left unwritten shows up as a difference wherever the reference is not
// zero there.
bool SameFrames(const ComposeCase& w) {
    std::vector<uint8_t> fast(kFrameBytes);
    frame_math::ComposeFrame(ConstByteSpan{Planes().data(), Planes().size()},
                             ByteSpan{fast.data(), fast.size()}, w.width, w.height, kLines,
                             w.transparency);
    return fast == reference_composition::PlainFrame(Planes().data(), w.width, w.height, kLines,
                                                     w.transparency);
}

void GrayFast(benchmark::State& state) {
    // A private copy, because the expansion writes into its own input buffer; the shared planes
    // would be changed for the composition benchmarks.
    std::vector<uint8_t> planes = NoiseBytes(4 * kPalPlane);
    for (auto _ : state) {
        frame_math::ExpandGrayPlanes(ByteSpan{planes.data(), planes.size()}, kPalPlane);
        benchmark::DoNotOptimize(planes.data());
        benchmark::ClobberMemory();
    }
}

void GrayPlain(benchmark::State& state) {
    std::vector<uint8_t> planes = NoiseBytes(4 * kPalPlane);
    for (auto _ : state) {
        uint8_t* p = planes.data();
        // Plane 0 is only read, so each iteration repeats the same work on the same values. The
        // fourth plane is not touched, which is why the matching memcpy counts two planes.
        for (size_t i = 0; i < kPalPlane; ++i) {
            p[kPalPlane + i] = p[i];
            p[2 * kPalPlane + i] = p[i];
        }
        benchmark::DoNotOptimize(planes.data());
        benchmark::ClobberMemory();
    }
}

// Each table has 256 entries, so every value of a byte index is in range and the lookups need no
// check.
struct Tables {
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
};

const Tables& ColorTables() {
    static const Tables tables = [] {
        Tables t;
        for (int k = 0; k < 256; ++k) {
            t.red[k] = Noise(size_t(k));
            // The offsets take each channel from its own stretch of the noise: entry 0 is Noise(0)
            // in red, Noise(256) in green and Noise(512) in blue.
            t.green[k] = Noise(size_t(k) + 256);
            t.blue[k] = Noise(size_t(k) + 512);
        }
        return t;
    }();
    return tables;
}

void IndexedFast(benchmark::State& state) {
    const std::vector<uint8_t> indices = NoiseBytes(kPalPlane);
    std::vector<uint8_t> planes(4 * kPalPlane);
    const Tables& t = ColorTables();
    for (auto _ : state) {
        frame_math::ApplyColorTables(ConstByteSpan{indices.data(), indices.size()},
                                     {t.red, t.green, t.blue},
                                     ByteSpan{planes.data(), planes.size()}, kPalPlane);
        benchmark::DoNotOptimize(planes.data());
        benchmark::ClobberMemory();
    }
}

void IndexedPlain(benchmark::State& state) {
    const std::vector<uint8_t> indices = NoiseBytes(kPalPlane);
    std::vector<uint8_t> planes(4 * kPalPlane);
    const Tables& t = ColorTables();
    for (auto _ : state) {
        uint8_t* p = planes.data();
        for (size_t i = 0; i < kPalPlane; ++i) {
            const uint8_t k = indices[i];
            p[i] = t.red[k];
            p[kPalPlane + i] = t.green[k];
            p[2 * kPalPlane + i] = t.blue[k];
        }
        benchmark::DoNotOptimize(planes.data());
        benchmark::ClobberMemory();
    }
}

// One line: the fast and the plain version of a piece of work, each as memcpys of the same
// bytes, and whether the fast one met its aim (none when `aim` is 0).
void PrintLine(const ratio_run::SecondsReporter& run, const std::string& name,
               const std::string& fast, const std::string& plain, const std::string& copy,
               double aim) {
    // A prefix ending in '/' is completed with the case's name, so "compose/fast/" becomes the
    // name registered in main; "gray/fast" is already whole. The prefixes must not be empty, since
    // back() needs a last character.
    const double f = run.Seconds(fast + (fast.back() == '/' ? name : ""));
    const double p = run.Seconds(plain + (plain.back() == '/' ? name : ""));
    const double c = run.Seconds(copy);
    // Seconds gives 0 for a benchmark that did not run, for instance when the command line
    // filtered it out. The line is then left out, which also keeps the divisions below away from
    // zero.
    if (f <= 0 || p <= 0 || c <= 0) return;
    std::printf("  %-40s fast %6.1f us = %5.2f x memcpy   plain %7.1f us = %6.2f x memcpy",
                name.c_str(), f * 1e6, f / c, p * 1e6, p / c);
    if (aim > 0) {
        // With a memcpy of 200 us and an aim of 1.5, a fast time of 300 us gives 1.50 and is met,
        // while 330 us gives 1.65 and is missed by 0.15.
        if (f / c <= aim)
            std::printf("   aim %.1f x met\n", aim);
        else
            std::printf("   aim %.1f x MISSED by %.2f x\n", aim, f / c - aim);
    } else {
        std::printf("\n");
    }
}

void PrintRatios(const ratio_run::SecondsReporter& run) {
    std::printf("\nFrame composition, as memcpys of the %zu-byte PAL frame (%s rows):\n",
                kFrameBytes, frame_math::RunnableRowPackers().fastest().name());
    for (const ComposeCase& w : kComposeCases) {
        // These strings must match the names registered in main exactly: a mismatch reads as 0
        // seconds and the line silently disappears.
        PrintLine(run, w.name, "compose/fast/", "compose/plain/", "memcpy/frame", w.aim);
        std::printf("    bytes %s the straightforward version's\n",
                    SameFrames(w) ? "identical to" : "DIFFERENT FROM");
    }
    std::printf("\nPlanar expansion of a 720x576 document, as memcpys of the bytes written:\n");
    // An aim of 0 prints the figures without a verdict.
    PrintLine(run, "gray: plane 0 into planes 1 and 2", "gray/fast", "gray/plain", "memcpy/gray",
              0.0);
    PrintLine(run, "indexed: three table lookups", "indexed/fast", "indexed/plain",
              "memcpy/indexed", 0.0);
}

// Receives one time per repetition and needs at least one, as it dereferences the smallest
// element.
double Fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// The statistic's name "min" is the one SecondsReporter looks for. Only aggregates are reported
// here, so under another name no time would be kept and PrintLine would print nothing.
void Configure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("min", Fastest)
        ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("memcpy/frame", Memcpy, kFrameBytes)->Apply(Configure);
    // The loop variable is a reference on purpose: `&w` is kept until the benchmarks run, after
    // this loop has ended, and so must point into kComposeCases rather than at a local copy.
    for (const ComposeCase& w : kComposeCases) {
        benchmark::RegisterBenchmark((std::string("compose/fast/") + w.name).c_str(), ComposeFast,
                                     &w)
            ->Apply(Configure);
        benchmark::RegisterBenchmark((std::string("compose/plain/") + w.name).c_str(), ComposePlain,
                                     &w)
            ->Apply(Configure);
    }
    // The yardstick copies as many bytes as the expansion writes, two planes or 829440 bytes; the
    // one for the indexed lookup copies three.
    benchmark::RegisterBenchmark("memcpy/gray", Memcpy, 2 * kPalPlane)->Apply(Configure);
    benchmark::RegisterBenchmark("gray/fast", GrayFast)->Apply(Configure);
    benchmark::RegisterBenchmark("gray/plain", GrayPlain)->Apply(Configure);
    benchmark::RegisterBenchmark("memcpy/indexed", Memcpy, 3 * kPalPlane)->Apply(Configure);
    benchmark::RegisterBenchmark("indexed/fast", IndexedFast)->Apply(Configure);
    benchmark::RegisterBenchmark("indexed/plain", IndexedPlain)->Apply(Configure);
    // Everything must be registered before this call, which reads the command line, runs the
    // selected benchmarks and only then calls PrintRatios with their times.
    return ratio_run::RunAndPrintRatios(argc, argv, PrintRatios);
}
