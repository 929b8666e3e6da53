// The test bench of every Win32 test program and of the benchmark: a staged copy of the module
// with a chosen device library, a stand-in host, a small document, what happens to the
// module's dialogs and message boxes, the probe device's controls when the device is a probe,
// and readers of what the host and the device saw.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/plugin_under_test.h"
#include "tests/win32/support/probe_client.h"
#include "tests/win32/support/test_support.h"

namespace test_support {

// The probe device variants are named "probe" and "probe-no-<function>".
constexpr char kProbeDevice[] = "probe";

// What becomes of the module's dialogs and message boxes while the bench lives.
enum class Dialogs {
    kDrivenByTheTest,  // nothing answers them: the test acts on them itself
    kCancelled,        // the preview dialog is cancelled, any other box closed with OK
    kConfirmed,        // the preview dialog is confirmed with OK when OK is enabled (else
                       // cancelled), after the chooser has set its controls; other boxes OK
};

// Answers the dialogs and message boxes of the process as `dialogs` says, each window once,
// and counts what it did.
class ModalAnswerer {
public:
    using Chooser = std::function<void(HWND dialog)>;

    explicit ModalAnswerer(Dialogs dialogs, Chooser chooser = {});
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    // From the next window on, answers as `dialogs` says, so that one run can confirm some
    // dialogs and cancel others; an answerer made for kDrivenByTheTest has nothing to answer
    // with and stays silent.
    void AnswerFromNowOn(Dialogs dialogs) { dialogs_ = dialogs; }

    int dialogsConfirmed() const { return dialogsConfirmed_; }
    int dialogsCancelled() const { return dialogsCancelled_; }
    int boxesClosed() const { return boxesClosed_; }

private:
    void Answer(HWND window);

    std::atomic<Dialogs> dialogs_;  // read by the poller's thread
    Chooser chooser_;
    std::atomic<int> dialogsConfirmed_{0};
    std::atomic<int> dialogsCancelled_{0};
    std::atomic<int> boxesClosed_{0};
    HWND lastAnswered_ = nullptr;  // only the poller's thread touches it
    // Declared last: the poller's thread is joined before the members it uses go.
    std::unique_ptr<DialogPoller> poller_;
};

struct BenchOptions {
    BenchOptions(PluginFolderOptions device = NtscDevice(),
                 std::optional<std::string> preferences = std::nullopt,
                 int32_t pixelAspect = host_api::kPixelAspectOne)
        : device(std::move(device)),
          preferences(std::move(preferences)),
          pixelAspect(pixelAspect) {}

    PluginFolderOptions device;
    // A preferences file of the bench's own holding this text (empty: no file at start), which
    // the host reads at start and writes as it ends; none: as `host` says.
    std::optional<std::string> preferences;
    int32_t pixelAspect;  // the document's, as 16.16
    stand_in::HostOptions host;
    Dialogs dialogs = Dialogs::kCancelled;
    ModalAnswerer::Chooser chooser;  // for Dialogs::kConfirmed
    bool probeNtsc = true;           // the standard a probe device reports
};

// The device and host options as given, the rest as by default.
inline BenchOptions WithHostOptions(const PluginFolderOptions& device,
                                    const stand_in::HostOptions& host) {
    BenchOptions options(device);
    options.host = host;
    return options;
}

class TestBench {
public:
    explicit TestBench(const BenchOptions& options = {});
    TestBench(const TestBench&) = delete;
    TestBench& operator=(const TestBench&) = delete;

    int16_t Call(const char* entryPoint, int16_t selector) {
        return host.Call(*module, entryPoint, selector, document);
    }
    stand_in::CommandOutcome Run(const char* entryPoint) {
        return host.RunCommand(*module, entryPoint, document);
    }
    intptr_t DataWord(const char* entryPoint) const { return host.dataWord(*module, entryPoint); }

    // The module's calls since the log was last cleared, as "operation detail", for the
    // operations whose names start with one of the prefixes.
    std::vector<std::string> Calls(const std::vector<std::string>& prefixes) const;
    bool Called(const std::string& operation) const;
    // The stored settings as the registry describes them; empty when nothing is registered.
    std::string StoredSettings() const { return StoredSettingsOf(host); }

    // Frames\frame-<n>.bmp beside the device library (a device that writes frames).
    std::wstring Frame(int n) const;
    bool FrameSent() const;
    // The lines of the first frame the device was given; 0 when none was given.
    int FrameLines() const;
    bool DeviceLogMentions(const std::string& words) const;

    TempDir dir;
    std::wstring preferencesFile;  // empty: none of the bench's own
    ModalAnswerer answerer;        // before the host: it must outlive every call into the module
    StagedPlugins plugins;
    stand_in::Host host;
    std::shared_ptr<stand_in::LoadedModule> module;
    stand_in::Document document;
    std::unique_ptr<ProbeClient> probe;  // null unless the device is a probe device
};

}  // namespace test_support
