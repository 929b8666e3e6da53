// The test bench of the plug-in shell: a staged copy of the module with a chosen device, a
// stand-in host, a small document, and readers of the host's call log.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "module/resources/resource_ids.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/plugin_under_test.h"
#include "tests/win32/support/test_support.h"

namespace shell_test {

using test_support::kSendToDevice;
using test_support::kSettingsKey;
using test_support::kVideoPreview;
using test_support::SmallRgbDocument;
using test_support::StoredText;

constexpr char kRegistrySuite[] = "61e608b0-40fd-11d1-8da3-00c04fd5f7ee";
constexpr char kDescriptorSuite[] = "df135115-c769-11d0-8079-00c04fd7ec47";

// Closes every dialog and message box of the process while it lives: the preview dialog with
// Cancel, any message box with OK. What it closed is kept for the test to look at.
class ModalCloser {
public:
    ModalCloser() : poller_([this](HWND window) { Close(window); }, kPollMs) {}

    int dialogsCancelled() const { return dialogsCancelled_; }
    int boxesClosed() const { return boxesClosed_; }

private:
    static constexpr DWORD kPollMs = 50;

    void Close(HWND window) {
        if (GetDlgItem(window, IDC_ASPECT_RATIO) != nullptr) {
            ++dialogsCancelled_;
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        } else {
            ++boxesClosed_;
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        Sleep(kPollMs);
    }

    std::atomic<int> dialogsCancelled_{0};
    std::atomic<int> boxesClosed_{0};
    // Declared last: the polling thread is joined before the counters go.
    test_support::DialogPoller poller_;
};

struct Bench {
    explicit Bench(const test_support::PluginFolderOptions& device = test_support::NtscDevice(),
                   const stand_in::HostOptions& options = {})
        : plugins(device), host(options), document(SmallRgbDocument()) {
        std::string error;
        if (!plugins.modulePath().empty()) module = host.LoadModule(plugins.modulePath(), error);
        if (!module) ADD_FAILURE() << "the module does not load: " << error;
    }

    int16_t Call(const char* entryPoint, int16_t selector) {
        return host.Call(*module, entryPoint, selector, document);
    }
    stand_in::CommandOutcome Run(const char* entryPoint) {
        return host.RunCommand(*module, entryPoint, document);
    }
    intptr_t DataWord(const char* entryPoint) const { return host.dataWord(*module, entryPoint); }

    // The module's calls since the log was last cleared, as "operation detail", for the
    // operations whose names start with one of the prefixes.
    std::vector<std::string> Calls(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> seen;
        for (const stand_in::CallRecord& call : host.calls())
            for (const std::string& prefix : prefixes)
                if (call.operation.compare(0, prefix.size(), prefix) == 0) {
                    seen.push_back(call.detail.empty() ? call.operation
                                                       : call.operation + " " + call.detail);
                    break;
                }
        return seen;
    }
    bool Called(const std::string& operation) const {
        for (const stand_in::CallRecord& call : host.calls())
            if (call.operation == operation) return true;
        return false;
    }
    // The stored settings as the registry describes them; empty when nothing is registered.
    std::string Stored() const { return test_support::StoredSettingsOf(host); }

    ModalCloser closer;  // before the host: it must outlive every call into the module
    test_support::StagedPlugins plugins;
    stand_in::Host host;
    std::shared_ptr<stand_in::LoadedModule> module;
    stand_in::Document document;
};

}  // namespace shell_test
