// The DirectShow device's pacing and latency under Wine, through the real FireWire.dll and the
// tests' DV device filter: for each standard, the intervals between the samples the device
// received over 10 s (mean and largest, as shares of the frame period, by their arrival and by
// their sample times), and what a frame costs from FWG_ShowImage to the first sample of the
// new picture at the device (median and largest of many, in frame periods and milliseconds),
// with the FWG_ShowImage call alone.
//
// usage: bench_directshow [seconds of pacing] [frames for the latency]   (default 10 and 40)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "firewire/directshow/sample_times.h"
#include "firewire/dv/dv25.h"
#include "interface/device_library.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/dv_device_client.h"

namespace {

using test_support::DirectDevice;
using test_support::DvDeviceClient;

double TicksPerSecond() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(frequency.QuadPart);
}

int64_t Ticks() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A frame of flat gray of the given level, and its DV25 encoding's hash as the device sees it.
struct Picture {
    std::vector<uint8_t> frame;
    uint32_t hash = 0;
};

Picture GrayPicture(fwsim::VideoStandard standard, uint8_t level) {
    const dv25::System system = fwsim::DvSystemOf(standard);
    Picture picture;
    picture.frame.assign(dv25::PictureBytes(system), level);
    std::vector<uint8_t> dif(dv25::FrameBytes(system));
    dv25::EncodeFrame(picture.frame.data(), system, dv25::AspectRatio::k4x3,
                      {dif.data(), dif.size()});
    picture.hash = test_support::SampleHash(dif);
    return picture;
}

struct Pacing {
    size_t samples = 0;
    double meanArrival = 0, largestArrival = 0;  // in frame periods
    double meanTimes = 0, largestTimes = 0;      // the same, from the samples' own times
};

Pacing MeasurePacing(const std::vector<dv_device::Sample>& all, size_t from,
                     fwsim::VideoStandard standard) {
    Pacing pacing;
    const double period = double(fwsim::FramePeriod(standard)) / fwsim::kTimeUnitsPerSecond;
    const double tick = 1.0 / TicksPerSecond();
    double sumArrival = 0, sumTimes = 0;
    for (size_t i = from + 1; i < all.size(); ++i) {
        const double arrival =
            double(all[i].arrivalTicks - all[i - 1].arrivalTicks) * tick / period;
        const double times =
            double(all[i].start - all[i - 1].start) / double(fwsim::FramePeriod(standard));
        sumArrival += arrival;
        sumTimes += times;
        pacing.largestArrival = std::max(pacing.largestArrival, arrival);
        pacing.largestTimes = std::max(pacing.largestTimes, times);
        ++pacing.samples;
    }
    if (pacing.samples != 0) {
        pacing.meanArrival = sumArrival / double(pacing.samples);
        pacing.meanTimes = sumTimes / double(pacing.samples);
    }
    return pacing;
}

void RunStandard(const DvDeviceClient& filter, bool pal, int seconds, int latencyFrames) {
    const fwsim::VideoStandard standard =
        pal ? fwsim::VideoStandard::kPal : fwsim::VideoStandard::kNtsc;
    dv_device::Setup setup;
    setup.pal = pal;
    filter.Setup(setup);
    const std::string ini = "[device]\nkind = directshow\n[output]\nmonitor = no\n";
    DirectDevice device("", &ini);
    if (!device.loaded()) return;
    uint8_t isNtsc = 1;
    if (device.Initialize(&isNtsc) != 0 || device.ChangeState(device_api::kStateRunning) != 0) {
        std::printf("%s: the graph could not be run\n", pal ? "PAL" : "NTSC");
        device.Terminate();
        return;
    }
    const Picture dark = GrayPicture(standard, 40), light = GrayPicture(standard, 200);
    device.ShowImage(dark.frame.data());
    filter.WaitForSamples(3, 3000);  // the graph runs once its start time has come
    const size_t from = filter.Samples().size();
    Sleep(DWORD(seconds) * 1000);
    const Pacing pacing = MeasurePacing(filter.Samples(), from, standard);

    const double period = double(fwsim::FramePeriod(standard)) / fwsim::kTimeUnitsPerSecond;
    const double tick = 1.0 / TicksPerSecond();
    std::vector<double> latencies, calls;
    for (int i = 0; i < latencyFrames; ++i) {
        const Picture& next = i % 2 == 0 ? light : dark;
        const size_t seen = filter.Samples().size();
        const int64_t before = Ticks();
        device.ShowImage(next.frame.data());
        calls.push_back(double(Ticks() - before) * tick);
        double latency = -1;
        for (int wait = 0; wait < 1000 && latency < 0; ++wait) {
            const std::vector<dv_device::Sample> samples = filter.Samples();
            for (size_t s = seen; s < samples.size() && latency < 0; ++s) {
                if (samples[s].hash == next.hash)
                    latency = double(samples[s].arrivalTicks - before) * tick;
            }
            if (latency < 0) Sleep(1);
        }
        if (latency >= 0) latencies.push_back(latency);
        // The next frame is shown an eighth of a period later each time, over the whole period.
        Sleep(DWORD(period * 1000.0 * double(i % 8) / 8.0));
    }
    device.ChangeState(0);
    device.Terminate();

    std::printf("%s (frame period %.2f ms)\n", pal ? "PAL" : "NTSC", period * 1000);
    std::printf(
        "  pacing over %d s, %zu intervals: by arrival mean %.3f, largest %.3f periods; "
        "by sample times mean %.4f, largest %.4f periods\n",
        seconds, pacing.samples, pacing.meanArrival, pacing.largestArrival, pacing.meanTimes,
        pacing.largestTimes);
    const double largest =
        latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    std::printf(
        "  FWG_ShowImage to the first sample of the new picture, %zu of %d frames: "
        "median %.2f ms (%.2f periods), largest %.2f ms (%.2f periods); "
        "the call alone median %.2f ms\n",
        latencies.size(), latencyFrames, Median(latencies) * 1000, Median(latencies) / period,
        largest * 1000, largest / period, Median(calls) * 1000);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int latencyFrames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    DvDeviceClient filter;
    if (!filter.ready()) {
        std::printf("the tests' DV device filter could not be registered\n");
        return 1;
    }
    RunStandard(filter, false, seconds, latencyFrames);
    RunStandard(filter, true, seconds, latencyFrames);
    return 0;
}
