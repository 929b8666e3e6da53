// The test bench of the fault matrix, the soak run and the benchmark: a staged module with the
// probe device, a stand-in host, a driver that answers every dialog and message box, and a
// runner that sends one command selector by selector, so that every call the module makes is
// known together with the step that made it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "module/resources/resource_ids.h"
#include "tests/win32/probe_device/probe_control.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/test_support.h"

namespace reliability {

constexpr char kVideoPreview[] = "ENTRYPOINT1";
constexpr char kSendToDevice[] = "ENTRYPOINT2";
constexpr char kProbeDevice[] = "probe";

// The probe device of a staged folder, loaded by the same full path the module uses, so that
// both reach the one instance of the library.
class ProbeClient {
public:
    explicit ProbeClient(const std::wstring& libraryPath)
        : library_(LoadLibraryW(libraryPath.c_str())) {
        if (!library_) return;
        reset_ = Find<probe_device::ResetFn>(probe_device::kResetName);
        failCall_ = Find<probe_device::FailCallFn>(probe_device::kFailCallName);
        clearFaults_ = Find<probe_device::ClearFaultsFn>(probe_device::kClearFaultsName);
        calls_ = Find<probe_device::CallsFn>(probe_device::kCallsName);
        clearLog_ = Find<probe_device::ClearLogFn>(probe_device::kClearLogName);
        times_ = Find<probe_device::TimesFn>(probe_device::kTimesName);
    }
    ~ProbeClient() {
        if (library_) FreeLibrary(library_);
    }
    ProbeClient(const ProbeClient&) = delete;
    ProbeClient& operator=(const ProbeClient&) = delete;

    bool loaded() const {
        return reset_ && failCall_ && clearFaults_ && calls_ && clearLog_ && times_;
    }
    void Reset(bool ntsc) {
        if (loaded()) reset_(ntsc ? 1 : 0);
    }
    void FailCall(const std::string& function, int nth, int32_t status) {
        if (loaded()) failCall_(function.c_str(), nth, status);
    }
    void ClearFaults() {
        if (loaded()) clearFaults_();
    }
    void ClearLog() {
        if (loaded()) clearLog_();
    }
    std::vector<probe_device::Call> Calls() const {
        std::vector<probe_device::Call> calls;
        if (!loaded()) return calls;
        calls.resize(probe_device::kMostLoggedCalls);
        const int32_t count = calls_(calls.data(), int32_t(calls.size()));
        calls.resize(std::min<size_t>(size_t(count), calls.size()));
        return calls;
    }
    probe_device::Times Times() const {
        probe_device::Times times{};
        if (loaded()) times_(&times);
        return times;
    }

private:
    template <typename Fn>
    Fn Find(const char* name) {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
    }

    HMODULE library_ = nullptr;
    probe_device::ResetFn reset_ = nullptr;
    probe_device::FailCallFn failCall_ = nullptr;
    probe_device::ClearFaultsFn clearFaults_ = nullptr;
    probe_device::CallsFn calls_ = nullptr;
    probe_device::ClearLogFn clearLog_ = nullptr;
    probe_device::TimesFn times_ = nullptr;
};

// Answers every dialog and message box of the process while it lives: the preview dialog with
// OK when OK is enabled and `confirm` is set (after `chooser` has set its controls, when one is
// given), otherwise with Cancel; any other box with OK.
class ModalAnswerer {
public:
    using Chooser = std::function<void(HWND dialog)>;

    explicit ModalAnswerer(Chooser chooser = {}, bool confirm = true)
        : chooser_(std::move(chooser)),
          confirm_(confirm),
          poller_([this](HWND window) { Answer(window); }, kPollMs) {}
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    int dialogsConfirmed() const { return dialogsConfirmed_; }
    int dialogsCancelled() const { return dialogsCancelled_; }
    int boxesClosed() const { return boxesClosed_; }

private:
    static constexpr DWORD kPollMs = 5;

    void Answer(HWND window) {
        if (window == lastAnswered_) return;  // still closing
        lastAnswered_ = window;
        WPARAM button = IDOK;
        if (GetDlgItem(window, IDC_ASPECT_RATIO) == nullptr) {
            ++boxesClosed_;
        } else if (confirm_ && IsWindowEnabled(GetDlgItem(window, IDOK))) {
            if (chooser_) chooser_(window);
            ++dialogsConfirmed_;
        } else {
            button = IDCANCEL;
            ++dialogsCancelled_;
        }
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    }

    Chooser chooser_;
    bool confirm_ = true;
    std::atomic<int> dialogsConfirmed_{0};
    std::atomic<int> dialogsCancelled_{0};
    std::atomic<int> boxesClosed_{0};
    HWND lastAnswered_ = nullptr;  // only the poller's thread touches it
    // Declared last: the poller's thread is joined before the members it uses go.
    test_support::DialogPoller poller_;
};

// A fresh plug-ins folder with the module and a device library, a host, and the module loaded.
struct Rig {
    explicit Rig(const std::string& variant = kProbeDevice, bool ntsc = true,
                 ModalAnswerer::Chooser chooser = {}, bool confirmDialog = true)
        : answerer(std::move(chooser), confirmDialog),
          plugins(test_support::PluginFolderOptions{variant, ""}),
          host(HiddenHost()) {
        std::string error;
        if (!plugins.modulePath().empty()) module = host.LoadModule(plugins.modulePath(), error);
        if (!module) ADD_FAILURE() << "the module does not load: " << error;
        if (variant != test_support::kNoDevice) {
            probe = std::make_unique<ProbeClient>(plugins.folder() + L"\\FireWire.dll");
            if (!probe->loaded()) ADD_FAILURE() << "the probe device does not load";
            probe->Reset(ntsc);
        }
    }

    static stand_in::HostOptions HiddenHost() {
        stand_in::HostOptions options;
        options.showWindow = false;
        return options;
    }

    ModalAnswerer answerer;  // first: it outlives every call into the module
    test_support::StagedPlugins plugins;
    stand_in::Host host;
    std::shared_ptr<stand_in::LoadedModule> module;
    std::unique_ptr<ProbeClient> probe;  // null without a device library
};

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
inline StepRun RunSteps(Rig& rig, const char* entryPoint, const stand_in::Document& document,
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
