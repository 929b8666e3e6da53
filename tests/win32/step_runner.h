// What the fault matrix, the soak run and the benchmark share: the test bench with the probe
// device, a runner that sends one command selector by selector, so that every call the module
// makes is known together with the step that made it, and the documents they run on.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "module/resources/resource_ids.h"
#include "tests/win32/probe_device/probe_control.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/test_bench.h"
#include "tests/win32/support/test_support.h"

namespace reliability {

using test_support::kProbeDevice;
using test_support::kSendToDevice;
using test_support::kVideoPreview;
using test_support::TestBench;

// The bench of these runs: a probe device (or the variant named), a hidden host window, and
// the module's dialogs confirmed after `chooser` has set them (or cancelled when `confirm` is
// not set); every other box closed with OK.
inline test_support::BenchOptions RigOptions(const std::string& variant = kProbeDevice,
                                             bool ntsc = true,
                                             test_support::ModalAnswerer::Chooser chooser = {},
                                             bool confirm = true) {
    test_support::BenchOptions options(test_support::PluginFolderOptions{variant, ""});
    options.host.showWindow = false;
    options.dialogs =
        confirm ? test_support::Dialogs::kConfirmed : test_support::Dialogs::kCancelled;
    options.chooser = std::move(chooser);
    options.probeNtsc = ntsc;
    return options;
}

// One call the module made, with the step it made it in.
struct StepCall {
    bool device = false;    // a device library function, else a host or PLUGIN.dll operation
    std::string operation;  // "buffer.allocate", "FWG_ChangeState"
    std::string detail;     // the host's detail; for device calls the argument
    int16_t selector = 0;
    int32_t result = 0;
};

struct StepRun {
    int16_t result = 0;
    int16_t lastSelector = 0;
    std::vector<StepCall> calls;
    stand_in::Accounting after;
    std::string hostError;
};

// A module that never empties the rectangle is given up on after this many Continue calls.
constexpr int kMostContinueCalls = 8;

inline bool IsEmpty(const host_api::RequestRect& rect) {
    return rect.bottom <= rect.top || rect.right <= rect.left;
}

// Runs one command the host's way (Prepare, Start, Continue while the rectangle is not empty,
// Finish), or the About selector when entryPoint's about box is asked for.
inline StepRun RunSteps(TestBench& rig, const char* entryPoint, const stand_in::Document& document,
                        bool about = false) {
    StepRun run;
    rig.host.ClearCalls();
    if (rig.probe) rig.probe->ClearLog();
    auto send = [&](int16_t selector) {
        const size_t hostBefore = rig.host.calls().size();
        const size_t deviceBefore = rig.probe ? rig.probe->Calls().size() : 0;
        run.lastSelector = selector;
        run.result = about ? rig.host.RunAbout(*rig.module, entryPoint)
                           : rig.host.Call(*rig.module, entryPoint, selector, document);
        const std::vector<stand_in::CallRecord>& hostCalls = rig.host.calls();
        for (size_t i = hostBefore; i < hostCalls.size(); ++i)
            run.calls.push_back({false, hostCalls[i].operation, hostCalls[i].detail, selector,
                                 hostCalls[i].result});
        if (rig.probe) {
            const std::vector<probe_device::Call> deviceCalls = rig.probe->Calls();
            for (size_t i = deviceBefore; i < deviceCalls.size(); ++i)
                run.calls.push_back({true, deviceCalls[i].function,
                                     std::to_string(deviceCalls[i].argument), selector,
                                     deviceCalls[i].status});
        }
        return run.result == host_api::kResultOk;
    };
    if (about) {
        send(host_api::kSelectorAbout);
    } else if (send(host_api::kSelectorPrepare) && send(host_api::kSelectorStart)) {
        bool going = true;
        for (int continues = 0; going && !IsEmpty(rig.host.paramBlock().requested); ++continues) {
            if (continues == kMostContinueCalls) {
                run.hostError = "the module never emptied the requested rectangle";
                going = false;
            } else {
                going = send(host_api::kSelectorContinue);
            }
        }
        if (going) send(host_api::kSelectorFinish);
    }
    run.after = rig.host.accounting();
    return run;
}

// What a host operation that refuses to give something back leaves live: a failed suite
// release keeps the suite counted, a failed descriptor free keeps the descriptor.
struct Leftovers {
    int acquiredSuites = 0;
    int liveDescriptors = 0;
};

// Empty when nothing but the state blocks in the data words is live; otherwise what is.
inline std::string LiveBeyondStateBlocks(const stand_in::Accounting& a,
                                         const Leftovers& allowed = {}) {
    std::string live;
    auto note = [&](const char* what, int64_t count, int64_t expected) {
        if (count != expected)
            live += std::string(live.empty() ? "" : ", ") + what + " " + std::to_string(count) +
                    " (expected " + std::to_string(expected) + ")";
    };
    note("handles", a.liveHandles, a.heldInDataWords);
    note("locked handles", a.lockedHandles, 0);
    note("buffers", a.liveBuffers, 0);
    note("buffer locks", a.lockedBuffers, 0);
    note("buffer bytes", a.liveBufferBytes, 0);
    note("descriptors", a.liveDescriptors, allowed.liveDescriptors);
    note("acquired suites", a.acquiredSuites, allowed.acquiredSuites);
    note("open dialog support", a.openDialogSupport, 0);
    return live;
}

// ---- Documents -----------------------------------------------------------------------------

inline stand_in::Document RgbWithTransparency(int32_t width, int32_t height, int bits = 8) {
    const int top = bits == 16 ? 65535 : 255;
    stand_in::Document doc = stand_in::MakeDocument(
        bits == 16 ? host_api::kModeRGB48 : host_api::kModeRGB, width, height, 3,
        [&](int c, int x, int y) { return (c * 71 + x * 5 + y * 3) % (top + 1); }, bits);
    doc.transparency.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < doc.transparency.size(); ++i)
        doc.transparency[i] = uint16_t((i * 13) % (top + 1));
    return doc;
}

inline stand_in::Document PlainRgb(int32_t width, int32_t height, int bits = 8) {
    const int top = bits == 16 ? 65535 : 255;
    return stand_in::MakeDocument(
        bits == 16 ? host_api::kModeRGB48 : host_api::kModeRGB, width, height, 3,
        [&](int c, int x, int y) { return (c * 53 + x * 7 + y) % (top + 1); }, bits);
}

inline stand_in::Document Gray(int32_t width, int32_t height, int bits = 8) {
    const int top = bits == 16 ? 65535 : 255;
    return stand_in::MakeDocument(
        bits == 16 ? host_api::kModeGray16 : host_api::kModeGrayscale, width, height, 1,
        [&](int, int x, int y) { return (x * 11 + y * 17) % (top + 1); }, bits);
}

inline stand_in::Document Indexed(int32_t width, int32_t height) {
    stand_in::Document doc = stand_in::MakeDocument(
        host_api::kModeIndexed, width, height, 1, [](int, int x, int y) { return (x + y) & 0xFF; });
    for (int i = 0; i < 256; ++i) {
        doc.palette[0][i] = uint8_t(i);
        doc.palette[1][i] = uint8_t(255 - i);
        doc.palette[2][i] = uint8_t(i * 7);
    }
    return doc;
}

}  // namespace reliability
