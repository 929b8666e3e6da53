// "Send Video Preview to Device" end to end under Wine, step by step, as the stand-in host
// records it, on the documents a retouching session meets, for an NTSC and a PAL device and
// both image sizes. Prints per-stage medians and, from the same run, the Start step as a share
// of one frame period and the module's own work in Start against a memcpy of the frame; then
// the frame composition in this 32-bit build, whole and with each row packer, against a
// memcpy of the frame, and the host's scaled reads against the tests' plain reference.
//
// usage: bench_preview [repetitions]   (default 9; the 6000 x 4000 document runs a third)
// The memcpy is measured three ways: between warm buffers (the target's measure); into a
// buffer from the host's buffer service, which hands out memory kept from freed buffers as a
// real host's pool does; and into memory fresh from the heap, whose first touch of each page
// the copy pays for, as the module's composition did before the host kept freed memory.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/shared/compose_cases.h"
#include "host/core/buffer_service.h"
#include "host/document/scaler.h"
#include "module/render/frame_composition.h"
#include "tests/shared/scaler_reference.h"
#include "tests/win32/step_runner.h"

namespace {

using reliability::kSendToDevice;
using reliability::kVideoPreview;
using test_support::ProbeClient;

constexpr double kNtscFramePeriod = 1001.0 / 30000.0;
constexpr double kPalFramePeriod = 1.0 / 25.0;
// Targets: the module's own work in Start, in memcpy's of the frame; the whole Start step for
// the 1920 x 1080 document, in frame periods.
constexpr double kModuleWorkTarget = 2.0;
constexpr double kStartTarget = 0.5;

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

// One memcpy of a frame of `bytes`, between buffers already touched, as the medians of many.
double MemcpySeconds(size_t bytes) {
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    std::vector<double> times;
    for (int i = 0; i < 101; ++i) {
        from[size_t(i) % bytes] = uint8_t(i);
        const double start = Now();
        std::memcpy(to.data(), from.data(), bytes);
        times.push_back(Now() - start);
    }
    volatile uint8_t keep = to[bytes / 2];
    (void)keep;
    return Median(times);
}

// The same copy into a buffer the host's buffer service has just handed out, allocated,
// locked, unlocked and freed around it, as the module's frame buffer is.
double HostBufferMemcpySeconds(size_t bytes) {
    const host_api::BufferProcs& buffers = stand_in::BufferService();
    std::vector<uint8_t> from(bytes, 1);
    std::vector<double> times;
    for (int i = 0; i < 31; ++i) {
        const double start = Now();
        void* handle = nullptr;
        if (buffers.allocate(int32_t(bytes), &handle) != 0) return 0;
        void* to = buffers.lock(handle, 0);
        if (to) std::memcpy(to, from.data(), bytes);
        buffers.unlock(handle);
        buffers.free(handle);
        times.push_back(Now() - start);
    }
    return Median(times);
}

// The same copy into memory the heap has just committed, so every page is touched first by
// the copy.
double FreshMemcpySeconds(size_t bytes) {
    std::vector<uint8_t> from(bytes, 1);
    std::vector<double> times;
    for (int i = 0; i < 31; ++i) {
        void* to = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!to) return 0;
        const double start = Now();
        std::memcpy(to, from.data(), bytes);
        times.push_back(Now() - start);
        VirtualFree(to, 0, MEM_RELEASE);
    }
    return Median(times);
}

struct DocumentCase {
    const char* name;
    bool startTarget;  // the Start step's target applies to this document
    std::function<stand_in::Document()> make;
};

// The settings a host preferences file holds before the command: both image sizes.
std::string PreferencesText(int imageSize) {
    return "{\"format\": \"imagewerk-host-preferences\", \"version\": 1, \"descriptors\": "
           "{\"Imagewerk FireWire Export Plugin\": {\"frty\": {\"integer\": 0}, \"scop\": "
           "{\"integer\": " +
           std::to_string(imageSize) +
           "}, \"asrt\": {\"integer\": 0}, "
           "\"devt\": {\"boolean\": false}, \"dpar\": {\"boolean\": true}}}}";
}

struct StageSamples {
    std::vector<double> prepare, start, reads, buffers, library, device, showImage, module, finish,
        dialog;
    int64_t peakBytes = 0;
    int buffersPerStart = 0;
    int16_t result = 0;
};

int CountCalls(const stand_in::Host& host, const char* operation) {
    int count = 0;
    for (const stand_in::CallRecord& call : host.calls()) count += call.operation == operation;
    return count;
}

StageSamples Measure(stand_in::Host& host, stand_in::LoadedModule& module, const char* entryPoint,
                     const stand_in::Document& document, int repetitions,
                     const ProbeClient& probe) {
    StageSamples samples;
    host.RunCommand(module, entryPoint, document);  // warms the caches and the device's graph
    for (int i = 0; i < repetitions; ++i) {
        host.ClearCalls();
        const double showImageBefore = probe.Times().showImageSeconds;
        const stand_in::CommandOutcome outcome = host.RunCommand(module, entryPoint, document);
        const stand_in::StepRecord start =
            stand_in::StepTotal(host.steps(), host_api::kSelectorStart);
        double dialog = 0;
        for (const stand_in::StepRecord& step : host.steps()) dialog += step.modalSeconds;
        samples.result = outcome.result;
        samples.prepare.push_back(
            stand_in::StepTotal(host.steps(), host_api::kSelectorPrepare).seconds);
        samples.start.push_back(start.seconds);
        samples.dialog.push_back(dialog);
        samples.reads.push_back(
            stand_in::CallSeconds(host.calls(), host_api::kSelectorStart, "channel."));
        samples.buffers.push_back(
            stand_in::CallSeconds(host.calls(), host_api::kSelectorStart, "buffer."));
        samples.library.push_back(
            stand_in::CallSeconds(host.calls(), host_api::kSelectorStart, "plugin."));
        samples.device.push_back(start.deviceSeconds);
        samples.showImage.push_back(probe.Times().showImageSeconds - showImageBefore);
        samples.module.push_back(start.ModuleSeconds());
        samples.finish.push_back(
            stand_in::StepTotal(host.steps(), host_api::kSelectorFinish).seconds);
        samples.peakBytes = std::max(samples.peakBytes, outcome.after.peakBufferBytes);
        samples.buffersPerStart = CountCalls(host, "buffer.allocate");
    }
    return samples;
}

double Ms(double seconds) { return seconds * 1000.0; }

void PrintTarget(const char* what, double ratio, double target) {
    if (ratio <= target)
        std::printf("    target %s <= %.2f: met (%.2f)\n", what, target, ratio);
    else
        std::printf("    target %s <= %.2f: MISSED by %.2f (%.2f)\n", what, target, ratio - target,
                    ratio);
}

// The buffers Start should ask the host for: the planar buffer and the frame, and the index
// buffer for indexed documents.
int ExpectedBuffers(const stand_in::Document& document) {
    return document.mode == host_api::kModeIndexed ? 3 : 2;
}

void RunDevice(bool ntsc, int repetitions, const std::vector<DocumentCase>& documents) {
    const int lines = ntsc ? device_api::kNtscLines : device_api::kPalLines;
    const size_t frameBytes = size_t(lines) * device_api::kFrameLineBytes;
    const double period = ntsc ? kNtscFramePeriod : kPalFramePeriod;
    const double memcpySeconds = MemcpySeconds(frameBytes);
    const double hostBufferCopySeconds = HostBufferMemcpySeconds(frameBytes);
    const double freshCopySeconds = FreshMemcpySeconds(frameBytes);
    std::printf(
        "\n%s device: frame %zu bytes, frame period %.3f ms, memcpy of the frame %.3f ms "
        "(into a host buffer %.3f ms, into fresh pages %.3f ms)\n",
        ntsc ? "NTSC" : "PAL", frameBytes, Ms(period), Ms(memcpySeconds), Ms(hostBufferCopySeconds),
        Ms(freshCopySeconds));
    for (int imageSize = 0; imageSize <= 1; ++imageSize) {
        // Sending shows no dialog: nothing needs to watch for one while the stages are timed.
        test_support::BenchOptions options =
            reliability::RigOptions(reliability::kProbeDevice, ntsc);
        options.preferences = PreferencesText(imageSize);
        options.dialogs = test_support::Dialogs::kDrivenByTheTest;
        test_support::TestBench rig(options);
        if (!rig.module || !rig.probe || !rig.probe->loaded()) {
            std::printf("cannot load the staged module or probe device\n");
            return;
        }
        stand_in::Host& host = rig.host;
        stand_in::LoadedModule& module = *rig.module;
        ProbeClient& probe = *rig.probe;
        host.SetDeviceClock([&probe] { return probe.Times().allSeconds; });
        std::printf("  %s\n", imageSize ? "Scale to Fit Within Frame" : "Do Not Scale");
        std::printf("  %-30s %8s %8s %8s %8s %8s %8s %8s %8s %8s %9s %7s %9s %9s %9s\n", "document",
                    "prepare", "start", "reads", "buffers", "library", "device", "show", "module",
                    "finish", "peak KiB", "buffers", "start/fp", "mod/mcpy", "mod/fresh");
        for (const DocumentCase& c : documents) {
            const stand_in::Document document = c.make();
            const int reps = document.width * document.height > 4000000
                                 ? std::max(3, repetitions / 3)
                                 : repetitions;
            const StageSamples s = Measure(host, module, kSendToDevice, document, reps, probe);
            const double startRatio = Median(s.start) / period;
            const double moduleRatio = Median(s.module) / memcpySeconds;
            std::printf(
                "  %-30s %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %9lld %3d of %d "
                "%9.3f %9.2f %9.2f%s\n",
                c.name, Ms(Median(s.prepare)), Ms(Median(s.start)), Ms(Median(s.reads)),
                Ms(Median(s.buffers)), Ms(Median(s.library)), Ms(Median(s.device)),
                Ms(Median(s.showImage)), Ms(Median(s.module)), Ms(Median(s.finish)),
                static_cast<long long>(s.peakBytes / 1024), s.buffersPerStart,
                ExpectedBuffers(document), startRatio, moduleRatio,
                Median(s.module) / freshCopySeconds, s.result == 0 ? "" : "  (command failed)");
            PrintTarget("module's own work / memcpy", moduleRatio, kModuleWorkTarget);
            if (c.startTarget) PrintTarget("Start / frame period", startRatio, kStartTarget);
            if (s.buffersPerStart != ExpectedBuffers(document))
                std::printf("    host buffers per Start: %d, expected %d\n", s.buffersPerStart,
                            ExpectedBuffers(document));
        }
    }
}

// The dialog is timed apart: "Video Preview..." answered by a driver at once.
void RunDialog(int repetitions) {
    test_support::TestBench rig(reliability::RigOptions());
    const stand_in::Document document = reliability::PlainRgb(1920, 1080);
    rig.host.SetDeviceClock([&rig] { return rig.probe->Times().allSeconds; });
    const StageSamples s =
        Measure(rig.host, *rig.module, kVideoPreview, document, repetitions, *rig.probe);
    std::printf(
        "\n\"Video Preview...\" on 1920 x 1080 RGB, NTSC: start %.3f ms of which the dialog "
        "was open %.3f ms (answered by a driver), module's own work %.3f ms%s\n",
        Ms(Median(s.start)), Ms(Median(s.dialog)), Ms(Median(s.module)),
        s.result == 0 ? "" : " (command failed)");
}

// ---- The frame composition in this build ---------------------------------------------------

// The fastest of many runs, so that a busy machine disturbs the ratios as little as it can.
double FastestSeconds(const std::function<void()>& work) {
    double fastest = 1e9;
    for (int i = 0; i < 51; ++i) {
        const double start = Now();
        work();
        fastest = std::min(fastest, Now() - start);
    }
    return fastest;
}

// The rows of the 720 x 576 picture packed bottom-up into the frame by one packer.
void PackAllRows(const frame_math::RowPacker& packer, const uint8_t* planes, bool transparency,
                 uint8_t* frame) {
    constexpr size_t kPlane = size_t(device_api::kFrameWidth) * device_api::kPalLines;
    for (int j = 0; j < device_api::kPalLines; ++j) {
        const size_t row = size_t(device_api::kPalLines - 1 - j) * device_api::kFrameWidth;
        const frame_math::PlaneRow plane{planes + row, planes + kPlane + row,
                                         planes + 2 * kPlane + row,
                                         transparency ? planes + 3 * kPlane + row : nullptr};
        packer.pack(plane, device_api::kFrameWidth,
                    frame + size_t(j) * device_api::kFrameLineBytes);
    }
}

void RunComposition() {
    constexpr size_t kFrameBytes = size_t(device_api::kPalLines) * device_api::kFrameLineBytes;
    std::vector<uint8_t> planes(4 * size_t(device_api::kFrameWidth) * device_api::kPalLines);
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = uint8_t((i * 2654435761u) >> 13);
    std::vector<uint8_t> from(kFrameBytes, 1), frame(kFrameBytes, 0);
    const double copy =
        FastestSeconds([&] { std::memcpy(frame.data(), from.data(), kFrameBytes); });
    std::printf(
        "\nFrame composition of a PAL frame in this build, as memcpys of the frame (memcpy "
        "%.1f us, fastest of 51 runs); rows packed by %s:\n",
        copy * 1e6, frame_math::RunnableRowPackers().fastest().name());
    for (const compose_cases::ComposeCase& c : compose_cases::kComposeCases) {
        const frame_math::ConstByteSpan picture{planes.data(),
                                                4 * size_t(c.width) * size_t(c.height)};
        const double seconds = FastestSeconds([&] {
            frame_math::ComposeFrame(picture, frame_math::ByteSpan{frame.data(), frame.size()},
                                     c.width, c.height, device_api::kPalLines, c.transparency);
        });
        const double ratio = seconds / copy;
        std::printf("  %-42s %7.1f us = %5.2f x memcpy   aim %.1f x %s\n", c.name, seconds * 1e6,
                    ratio, c.aim, ratio <= c.aim ? "met" : "MISSED");
    }
    std::printf("  each row packer on the 720 x 576 picture:\n");
    for (const frame_math::RowPacker& packer : frame_math::RunnableRowPackers()) {
        const double opaque =
            FastestSeconds([&] { PackAllRows(packer, planes.data(), false, frame.data()); });
        const double transparent =
            FastestSeconds([&] { PackAllRows(packer, planes.data(), true, frame.data()); });
        std::printf(
            "    %-10s opaque %7.1f us = %5.2f x memcpy   with transparency %7.1f us = "
            "%5.2f x memcpy\n",
            packer.name(), opaque * 1e6, opaque / copy, transparent * 1e6, transparent / copy);
    }
}

// ---- The host's scaled reads: the scaler against the plain reference ------------------------

struct ScaleCase {
    const char* name;
    int32_t width, height;
    int bits;
    PixelRect source, destination;
};

void RunScaler(int repetitions) {
    const ScaleCase cases[] = {
        {"1920 x 1080 8-bit to 716 x 576", 1920, 1080, 8, {0, 0, 1080, 1920}, {0, 0, 576, 716}},
        {"6000 x 4000 16-bit to 720 x 480", 6000, 4000, 16, {0, 0, 4000, 6000}, {0, 0, 480, 720}},
        {"720 x 480 8-bit to 720 x 540", 720, 480, 8, {0, 0, 480, 720}, {0, 0, 540, 720}},
    };
    std::printf("\nThe host's scaled reads, three channels with the same rectangles:\n");
    std::printf("  %-34s %10s %12s %8s\n", "read", "scaler ms", "reference ms", "ratio");
    for (const ScaleCase& c : cases) {
        std::vector<uint16_t> samples(size_t(c.width) * size_t(c.height));
        const int top = c.bits == 16 ? 65535 : 255;
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = uint16_t((i * 2654435761u) % (top + 1));
        const stand_in::SourcePlane source{samples.data(), c.width, c.height, c.bits};
        const int32_t w = c.destination.right - c.destination.left;
        const int32_t h = c.destination.bottom - c.destination.top;
        std::vector<uint8_t> plane(size_t(w) * size_t(h));
        const stand_in::TargetPlane target{plane.data(), w, 1};
        const stand_in::ScaleRequest request{c.source, c.destination, c.destination};
        std::vector<double> scaled, reference;
        const int reps = c.width * c.height > 4000000 ? std::max(1, repetitions / 4) : repetitions;
        for (int i = 0; i < reps; ++i) {
            double start = Now();
            for (int channel = 0; channel < 3; ++channel)
                stand_in::ScalePlane(source, request, target);
            scaled.push_back(Now() - start);
            start = Now();
            for (int channel = 0; channel < 3; ++channel)
                scaler_reference::ScalePlanePlainly(source, request, target);
            reference.push_back(Now() - start);
        }
        std::printf("  %-34s %10.3f %12.3f %7.1fx\n", c.name, Ms(Median(scaled)),
                    Ms(Median(reference)), Median(reference) / Median(scaled));
    }
}

}  // namespace

int main(int argc, char** argv) {
    test_support::StartWatchdog();
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::printf("Video Preview benchmark: medians of %d runs (stage times in ms)\n", repetitions);
    const std::vector<DocumentCase> documents = {
        {"720 x 480 RGB", false, [] { return reliability::PlainRgb(720, 480); }},
        {"1920 x 1080 RGB + transparency", true,
         [] { return reliability::RgbWithTransparency(1920, 1080); }},
        {"6000 x 4000 48-bit RGB", false, [] { return reliability::PlainRgb(6000, 4000, 16); }},
        {"1920 x 1080 gray", false, [] { return reliability::Gray(1920, 1080); }},
        {"1920 x 1080 indexed", false, [] { return reliability::Indexed(1920, 1080); }},
    };
    RunDevice(true, repetitions, documents);
    RunDevice(false, repetitions, documents);
    RunDialog(repetitions);
    RunComposition();
    RunScaler(repetitions);
    return 0;
}
