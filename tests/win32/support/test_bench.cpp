/*
 * Puts together a temporary folder, a dialog answerer, staged plug-ins and a host, then loads the
 * module into that host. Member order matters: the preferences file lies in the folder made before
 * it, and the host's options need that file's path. The readers work afterwards from the host's
 * call log and from files in the plug-ins folder.
 */
#include "tests/win32/support/test_bench.h"

#include <cstring>

#include "interface/preview_dialog_ids.h"

namespace test_support {

namespace {

constexpr DWORD kAnswerPollMs = 5;

// The bench's own preferences file replaces the one named in the host options; an empty path
// leaves those options as given.
stand_in::HostOptions HostOptionsOf(const BenchOptions& options, const std::wstring& file) {
    stand_in::HostOptions host = options.host;
    if (!file.empty()) host.preferencesFile = file;
    return host;
}

bool IsProbeDevice(const std::string& variant) {
    return variant.compare(0, std::strlen(kProbeDevice), kProbeDevice) == 0;
}

}  // namespace

ModalAnswerer::ModalAnswerer(Dialogs dialogs, Chooser chooser)
    : dialogs_(dialogs), chooser_(std::move(chooser)) {
    // The thread may call Answer as soon as it exists, so it is created in the body, once the
    // other members are initialised.
    if (dialogs_ != Dialogs::kDrivenByTheTest)
        poller_ =
            std::make_unique<DialogPoller>([this](HWND window) { Answer(window); }, kAnswerPollMs);
}

void ModalAnswerer::Answer(HWND window) {
    // Read once, so that a change from the test's thread cannot have one window handled under two
    // modes.
    const Dialogs dialogs = dialogs_;
    if (dialogs == Dialogs::kDrivenByTheTest || window == lastAnswered_) return;  // or closing
    lastAnswered_ = window;
    WPARAM button = IDOK;
    // The aspect ratio control tells the preview dialog from other boxes, which have no such
    // control and get OK.
    if (GetDlgItem(window, IDC_ASPECT_RATIO) == nullptr) {
        ++boxesClosed_;
    } else if (dialogs == Dialogs::kConfirmed && IsWindowEnabled(GetDlgItem(window, IDOK))) {
        if (chooser_) chooser_(window);
        ++dialogsConfirmed_;
    } else {
        button = IDCANCEL;
        ++dialogsCancelled_;
    }
    // Posted rather than sent, so the poller does not wait for the dialog to handle it. Choosing
    // and counting come first: the controls are set before OK arrives, and a test whose modal call
    // has returned finds this window counted.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

TestBench::TestBench(const BenchOptions& options)
    : preferencesFile(options.preferences ? SeededPreferencesFile(dir, *options.preferences)
                                          : std::wstring()),
      answerer(options.dialogs, options.chooser),
      plugins(options.device),
      host(HostOptionsOf(options, preferencesFile)),
      document(SmallRgbDocument()) {
    document.pixelAspect = options.pixelAspect;
    std::string error;
    if (!plugins.modulePath().empty()) module = host.LoadModule(plugins.modulePath(), error);
    if (!module) ADD_FAILURE() << "the module does not load: " << error;
    if (IsProbeDevice(options.device.variant)) {
        probe = std::make_unique<ProbeClient>(plugins.folder() + L"\\FireWire.dll");
        if (!probe->loaded()) ADD_FAILURE() << "the probe device does not load";
        probe->Reset(options.probeNtsc);
    }
}

std::vector<std::string> TestBench::Calls(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> seen;
    for (const stand_in::CallRecord& call : host.calls())
        for (const std::string& prefix : prefixes)
            if (call.operation.compare(0, prefix.size(), prefix) == 0) {
                seen.push_back(call.detail.empty() ? call.operation
                                                   : call.operation + " " + call.detail);
                // A call that matches several prefixes is listed once.
                break;
            }
    return seen;
}

bool TestBench::Called(const std::string& operation) const {
    for (const stand_in::CallRecord& call : host.calls())
        if (call.operation == operation) return true;
    return false;
}

std::wstring TestBench::Frame(int n) const {
    wchar_t name[32];
    swprintf(name, 32, L"\\Frames\\frame-%06d.bmp", n);
    return plugins.folder() + name;
}

bool TestBench::FrameSent() const {
    return GetFileAttributesW(Frame(1).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int TestBench::FrameLines() const {
    constexpr size_t kBmpHeightOffset = 22;  // biHeight, after the 14-byte file header
    std::string bytes;
    // The height takes bytes 22 to 25, so a file under 26 bytes counts as no frame.
    if (!ReadTextFile(Frame(1), bytes) || bytes.size() < kBmpHeightOffset + sizeof(int32_t))
        return 0;
    int32_t height = 0;
    memcpy(&height, bytes.data() + kBmpHeightOffset, sizeof(height));
    // A negative height marks a bitmap stored top line first: -480 still means 480 lines.
    return height < 0 ? -height : height;
}

bool TestBench::DeviceLogMentions(const std::string& words) const {
    return test_support::DeviceLogMentions(plugins.folder(), words);
}

}  // namespace test_support
