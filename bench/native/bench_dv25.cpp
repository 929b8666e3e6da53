// The DV25 encoding of one frame beside ffmpeg's dvvideo encoder, for each picture class of
// both systems, from one run. Ours starts from the device's BGR picture, its colour
// conversion included, on one thread (and spread over the processors, for reference).
// ffmpeg runs as a process on one thread: once from ready BT.601 planes, once from RGB with
// its own conversion, each less a pass that only copies the same raw frames, so that what
// remains is its encoding. Both encodings are decoded by ffmpeg's DV decoder and compared
// with the exact studio-range planes.
// Aims: ours at most 1.0 x ffmpeg's time from planes (colour bars 0.7 x), and PSNR at or
// above ffmpeg's in luma and chroma. A miss is printed with its figure; nothing fails.
// Every one-thread time is processor time (ours of the encoding thread, ffmpeg's of its
// process), the fastest of several repetitions, so that a busy machine disturbs it as little
// as it can; the parallel figure is wall-clock time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/dv/parallel_encode.h"
#include "tests/native/test_dv25_ffmpeg.h"
#include "tests/native/test_dv25_pictures.h"

namespace {

using dv25::System;
using dv25_test::Picture;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr int kRepetitions = 10;  // a round's
constexpr int kFramesPerRepetition = 4;
constexpr int kFfmpegRepetitions = 2;  // a round's
// ffmpeg's process start and its raw pass vary by tens of milliseconds between runs, so each
// run encodes about this much work (judged from our own time) to keep that variation a small
// share of the figure per frame.
constexpr double kFfmpegSecondsPerRun = 0.4;
constexpr int kFfmpegFewestFrames = 60;
constexpr int kFfmpegMostFrames = 1500;
constexpr double kTimeAim = 1.0;
constexpr double kEasyTimeAim = 0.7;  // colour bars: mostly flat, every segment fits at once
const char kEasyClass[] = "colour bars";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// User and system time of every child process waited for so far.
double ChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Ours: the fastest repetition's seconds per frame.
double OursPerFrame(const Picture& picture, bool inParallel) {
    std::vector<uint8_t> frame(dv25::FrameBytes(picture.system));
    const dv25::ByteSpan out(frame.data(), frame.size());
    double fastest = 1e9;
    for (int r = 0; r < kRepetitions; ++r) {
        const Clock::time_point start = Clock::now();
        const double startCpu = ThreadSeconds();
        for (int f = 0; f < kFramesPerRepetition; ++f) {
            if (inParallel) {
                static dv25::EncoderPool pool;
                pool.Encode(picture.bgrBottomUp.data(), picture.system, dv25::AspectRatio::k4x3,
                            out);
            } else {
                dv25::EncodeFrame(picture.bgrBottomUp.data(), picture.system,
                                  dv25::AspectRatio::k4x3, out);
            }
            benchmark::DoNotOptimize(frame.data());
            benchmark::ClobberMemory();
        }
        const double seconds =
            inParallel ? Seconds(Clock::now() - start) : ThreadSeconds() - startCpu;
        fastest = std::min(fastest, seconds / kFramesPerRepetition);
    }
    return fastest;
}

// One ffmpeg process reading `frames` raw frames of `pixelFormat` from `input` (one frame,
// looped) and passing them through `codec` with its output format to nothing; the fastest
// repetition's processor seconds.
double FfmpegSeconds(const Picture& picture, const std::string& input, const char* pixelFormat,
                     const std::string& codec, int frames) {
    using namespace dv25_test;
    const std::string command =
        "ffmpeg -nostdin -v error -threads 1 -filter_threads 1 -stream_loop -1 -f rawvideo "
        "-pix_fmt " +
        std::string(pixelFormat) + " -s " + Size(picture.system) + " -r " +
        FrameRateText(picture.system) + " -i '" + input + "' -frames:v " + std::to_string(frames) +
        " -threads 1 " + codec + " -f null -";
    double fastest = 1e9;
    for (int r = 0; r < kFfmpegRepetitions; ++r) {
        const double start = ChildrenSeconds();
        if (RunTool(command) != 0) return 0.0;
        fastest = std::min(fastest, ChildrenSeconds() - start);
    }
    return fastest;
}

struct FfmpegTimes {
    double fromPlanes;  // seconds per frame; 0 when ffmpeg is absent
    double fromRgb;
};

// `estimate` (our own seconds per frame) sets how many frames each run encodes.
FfmpegTimes FfmpegPerFrame(const Picture& picture, double estimate) {
    using namespace dv25_test;
    const std::string planes = TheScratch().Path("bench.yuv");
    const std::string rgb = TheScratch().Path("bench.rgb");
    WriteFile(planes, StudioPlanes(picture).Concatenated());
    WriteFile(rgb, picture.Rgb24());
    const char* format = PixelFormat(picture.system);
    const std::string toDv = "-c:v dvvideo -pix_fmt " + std::string(format);
    const int frames =
        std::clamp(int(kFfmpegSecondsPerRun / estimate), kFfmpegFewestFrames, kFfmpegMostFrames);
    const double copyPlanes = FfmpegSeconds(picture, planes, format, "-c:v rawvideo", frames);
    const double encodePlanes = FfmpegSeconds(picture, planes, format, toDv, frames);
    const double copyRgb = FfmpegSeconds(picture, rgb, "rgb24", "-c:v rawvideo", frames);
    const double encodeRgb = FfmpegSeconds(picture, rgb, "rgb24", toDv, frames);
    if (copyPlanes == 0.0 || encodePlanes == 0.0 || copyRgb == 0.0 || encodeRgb == 0.0) {
        return {0.0, 0.0};
    }
    return {(encodePlanes - copyPlanes) / frames, (encodeRgb - copyRgb) / frames};
}

struct Row {
    std::string name;
    double ours = 1e9, oursParallel = 1e9;  // fastest of the rounds
    FfmpegTimes ffmpeg;                     // fastest of the rounds; 0 when ffmpeg is absent
    dv25_test::BothPsnr psnr;
    double timeAim;
};

void PrintRow(const Row& row, std::vector<std::string>& misses) {
    std::printf("  %-22s %6.3f %6.3f", row.name.c_str(), row.ours * 1e3, row.oursParallel * 1e3);
    if (row.ffmpeg.fromPlanes <= 0.0) {
        std::printf("   (no ffmpeg)\n");
        return;
    }
    const double ratio = row.ours / row.ffmpeg.fromPlanes;
    std::printf(" %7.3f %7.3f %6.2fx", row.ffmpeg.fromPlanes * 1e3, row.ffmpeg.fromRgb * 1e3,
                ratio);
    if (ratio > row.timeAim) {
        char note[160];
        std::snprintf(note, sizeof note, "%s: time %.2fx ffmpeg's, aim %.1fx", row.name.c_str(),
                      ratio, row.timeAim);
        misses.push_back(note);
    }
    if (!row.psnr.decoded) {
        std::printf("   (no decode)\n");
        return;
    }
    const dv25_test::PlanePsnr& o = row.psnr.ours;
    const dv25_test::PlanePsnr& f = row.psnr.ffmpeg;
    std::printf("  %6.2f %6.2f  %6.2f %6.2f\n", o.y, f.y, o.chroma, f.chroma);
    auto checkPsnr = [&](const char* plane, double ours, double theirs) {
        if (ours >= theirs) return;
        char note[160];
        std::snprintf(note, sizeof note, "%s: %s PSNR %.2f dB, ffmpeg %.2f dB (%.2f dB below)",
                      row.name.c_str(), plane, ours, theirs, theirs - ours);
        misses.push_back(note);
    };
    checkPsnr("luma", o.y, f.y);
    checkPsnr("chroma", o.chroma, f.chroma);
}

}  // namespace

int main() {
    const bool haveFfmpeg = dv25_test::FfmpegPresent();
    std::vector<Picture> pictures;
    std::vector<Row> rows;
    for (const System system : {System::k525_60, System::k625_50}) {
        for (Picture& picture : dv25_test::ClassPictures(system)) {
            Row row;
            row.name = std::string(system == System::k525_60 ? "NTSC " : "PAL ") + picture.name;
            row.ffmpeg = haveFfmpeg ? FfmpegTimes{1e9, 1e9} : FfmpegTimes{0.0, 0.0};
            row.psnr = haveFfmpeg ? dv25_test::PsnrOfBoth(picture) : dv25_test::BothPsnr{};
            row.timeAim = picture.name == kEasyClass ? kEasyTimeAim : kTimeAim;
            rows.push_back(row);
            pictures.push_back(std::move(picture));
        }
    }
    // The machine's speed drifts over seconds, so each picture is timed in several rounds
    // spread over the whole run, and each figure is the fastest round's.
    for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < pictures.size(); ++i) {
            Row& row = rows[i];
            row.ours = std::min(row.ours, OursPerFrame(pictures[i], false));
            row.oursParallel = std::min(row.oursParallel, OursPerFrame(pictures[i], true));
            if (!haveFfmpeg) continue;
            const FfmpegTimes ffmpeg = FfmpegPerFrame(pictures[i], row.ours);
            row.ffmpeg.fromPlanes = std::min(row.ffmpeg.fromPlanes, ffmpeg.fromPlanes);
            row.ffmpeg.fromRgb = std::min(row.ffmpeg.fromRgb, ffmpeg.fromRgb);
        }
    }
    std::printf(
        "\nDV25 encoding of one frame, ms (ours from BGR; %u processors for 'par'; ffmpeg "
        "one thread, its raw copy pass subtracted)\n",
        std::thread::hardware_concurrency());
    std::printf("  %-22s %6s %6s %7s %7s %7s  %6s %6s  %6s %6s\n", "picture", "ours", "par",
                "ff yuv", "ff rgb", "ours/ff", "Y ours", "Y ff", "C ours", "C ff");
    std::vector<std::string> misses;
    for (const Row& row : rows) PrintRow(row, misses);
    std::printf(
        "\nAims: time at most %.1fx ffmpeg's from planes (%s %.1fx), PSNR at or above "
        "ffmpeg's in luma and chroma.\n",
        kTimeAim, kEasyClass, kEasyTimeAim);
    if (misses.empty()) {
        std::printf("  every aim met\n");
    } else {
        for (const std::string& miss : misses) std::printf("  MISSED %s\n", miss.c_str());
    }
    return 0;
}
