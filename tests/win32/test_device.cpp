// The device output: the module driving the simulated FireWire.dll in the stand-in host, the
// paths it loads the library from, and the simulated device on its own (its states, settings
// file, log, BMP frames and monitor window).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "firewire/library/device_status.h"
#include "firewire/outputs/bmp_image.h"
#include "interface/device_library.h"
#include "module/shell/plugin_globals.h"
#include "tests/win32/shell_test.h"
#include "tests/win32/support/device_fixtures.h"
#include "tests/win32/support/device_monitor.h"
#include "tests/win32/support/step_codes.h"

namespace {

using namespace step_codes;

using shell_test::kSendToDevice;
using shell_test::kVideoPreview;
using test_support::DeviceIni;
using test_support::DeviceLogLines;
using test_support::DeviceLogMentions;
using test_support::DirectDevice;
using test_support::Exists;
using test_support::HostCode;
using test_support::ListFiles;
using test_support::PluginFolderOptions;
using test_support::ReadTextFile;
using test_support::TempDir;
using test_support::TestBench;
using test_support::TestFrame;
using test_support::WriteTextFile;

constexpr wchar_t kModuleFile[] = L"VideoPreview.iwe";
constexpr wchar_t kDeviceFile[] = L"FireWire.dll";
constexpr wchar_t kDeviceLog[] = L"FireWire.log";
constexpr wchar_t kDeviceIniFile[] = L"FireWire.ini";
using fwsim::kBmpHeaderBytes;

std::string Hex(int32_t status) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(status));
    return text;
}

// ---- What the device library wrote ---------------------------------------------------------

// The calls in the log, each as "Initialize ok", "ChangeState(2) 0x80040209",
// "IsGraphActive 1" (the value it answered).
std::vector<std::string> DeviceCalls(const std::wstring& folder) {
    std::vector<std::string> calls;
    for (const std::string& line : DeviceLogLines(folder)) {
        size_t at = line.find("] FWG_");
        if (at == std::string::npos) continue;
        std::string rest = line.substr(at + 6);
        size_t open = rest.find('(');
        size_t close = rest.find(')');
        std::string name = rest.substr(0, open);
        if (name == "ChangeState") name += rest.substr(open, close - open + 1);
        size_t arrow = rest.find("-> ");
        std::string answer = rest.substr(arrow + 3);
        answer = answer.substr(0, answer.find_first_of(" ;"));
        calls.push_back(name + " " + (answer == Hex(fwsim::kOk) ? "ok" : answer));
    }
    return calls;
}

std::string Failed(const std::string& call, int32_t status) { return call + " " + Hex(status); }

const std::vector<std::string> kFreshCommand = {"IsGraphActive 0",   "Initialize ok",
                                                "ChangeState(1) ok", "ChangeState(2) ok",
                                                "ShowImage ok",      "ChangeState(1) ok"};
const std::vector<std::string> kLaterCommand = {"IsGraphActive 1", "ChangeState(2) ok",
                                                "ShowImage ok", "ChangeState(1) ok"};

std::string IniWith(const std::string& standard, const std::string& more) {
    return DeviceIni(standard.c_str()) + more;
}

// ---- What the module holds -----------------------------------------------------------------

// The state block behind a data word: the host's handle is a cell holding the data's address.
const PluginGlobals* StateBlock(const TestBench& bench, const char* entryPoint) {
    intptr_t word = bench.DataWord(entryPoint);
    if (word == 0) return nullptr;
    return *reinterpret_cast<PluginGlobals* const*>(word);
}

int DeviceReady(const TestBench& bench, const char* entryPoint) {
    const PluginGlobals* globals = StateBlock(bench, entryPoint);
    return globals == nullptr ? -1 : globals->deviceReady;
}

// The line count of the last buffer the module asked for (the frame is asked for last);
// 0 when nothing was rendered.
int FrameLinesAskedFor(const TestBench& bench) {
    std::vector<std::string> allocations = bench.Calls({"buffer.allocate"});
    if (allocations.empty()) return 0;
    long size = std::stol(allocations.back().substr(allocations.back().find(' ') + 1));
    return static_cast<int>(size / device_api::kFrameLineBytes);
}

bool IsEmpty(const host_api::RequestRect& rect) {
    return rect.top == 0 && rect.left == 0 && rect.bottom == 0 && rect.right == 0;
}

stand_in::Document SolidDocument(uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t colour[3] = {red, green, blue};
    return stand_in::MakeDocument(host_api::kModeRGB, 64, 48, 3,
                                  [&](int c, int, int) { return colour[c]; });
}

// ---- The device variants through a whole "Send Video Preview to Device" ---------------------

struct VariantCase {
    const char* name;
    PluginFolderOptions device;
    int16_t result;  // of the command's last call
    int deviceReady;
    int frameLines;  // 0: nothing rendered
    bool rectEmptied;
    std::vector<std::string> calls;
};

class DeviceVariant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(DeviceVariant, GivesItsResultCodes) {
    const VariantCase& c = GetParam();
    TestBench bench(c.device);
    ASSERT_TRUE(bench.module);
    stand_in::CommandOutcome outcome = bench.Run(kSendToDevice);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(DeviceReady(bench, kSendToDevice), c.deviceReady);
    EXPECT_EQ(FrameLinesAskedFor(bench), c.frameLines);
    EXPECT_EQ(IsEmpty(outcome.requestedAfterStart), c.rectEmptied);
    EXPECT_EQ(DeviceCalls(bench.plugins.folder()), c.calls);
}

const std::string kNtsc = DeviceIni("NTSC");
const std::string kPal = DeviceIni("PAL");

const VariantCase kVariants[] = {
    {"NtscDevice", {"", kNtsc}, kOk, 1, device_api::kNtscLines, true, kFreshCommand},
    {"PalDevice", {"", kPal}, kOk, 1, device_api::kPalLines, true, kFreshCommand},
    {"NoLibrary", {test_support::kNoDevice, ""}, kNoLibrary, 0, 0, false, {}},
    {"DeviceNotAttached",
     {"", IniWith("NTSC", "[device]\nattached = no\n")},
     HostCode(fwsim::kGraphNotBuilt),
     0,
     0,
     false,
     {"IsGraphActive 0", Failed("Initialize", fwsim::kDeviceNotConnected),
      Failed("ChangeState(2)", fwsim::kGraphNotBuilt)}},
    {"ShowImageNotExported",
     {"no-show-image", kNtsc},
     kNoLibrary,
     1,
     device_api::kNtscLines,
     false,
     {"IsGraphActive 0", "Initialize ok", "ChangeState(1) ok", "ChangeState(2) ok"}},
    // Without FWG_IsGraphActive every Open initialises, and pauses after it.
    {"IsGraphActiveNotExported",
     {"no-is-graph-active", kNtsc},
     kOk,
     1,
     device_api::kNtscLines,
     true,
     {"Initialize ok", "ChangeState(1) ok", "ChangeState(2) ok", "ShowImage ok",
      "ChangeState(1) ok"}},
    {"InitializeNotExported",
     {"no-initialize", kNtsc},
     HostCode(fwsim::kGraphNotBuilt),
     0,
     0,
     false,
     {"IsGraphActive 0", Failed("ChangeState(2)", fwsim::kGraphNotBuilt)}},
    // The pause after the initialisation cannot be asked for: Prepare fails, no Start is sent
    // (so the host never set a rectangle).
    {"ChangeStateNotExported",
     {"no-change-state", kNtsc},
     kNoLibrary,
     1,
     0,
     true,
     {"IsGraphActive 0", "Initialize ok"}},
    {"InitializeFails",
     {"initialize-fails", kNtsc},
     HostCode(fwsim::kGraphNotBuilt),
     0,
     0,
     false,
     {"IsGraphActive 0", Failed("Initialize", fwsim::kGraphCannotConnect),
      Failed("ChangeState(2)", fwsim::kGraphNotBuilt)}},
    // A failure whose low 16 bits are 0 must not read as success: the pause after the
    // initialisation reports E_FAIL's low word, so Prepare fails and no Start is sent.
    {"StateChangesFailWithLowWordZero",
     {"state-low-word-zero", kNtsc},
     kNoLibrary,
     1,
     0,
     true,
     {"IsGraphActive 0", "Initialize ok", Failed("ChangeState(1)", fwsim::kLowWordZero)}},
    // The refused frame is reported the same way: the rectangle stays and there is no Finish.
    {"ShowImageFailsWithLowWordZero",
     {"show-low-word-zero", kNtsc},
     kNoLibrary,
     1,
     device_api::kNtscLines,
     false,
     {"IsGraphActive 0", "Initialize ok", "ChangeState(1) ok", "ChangeState(2) ok",
      Failed("ShowImage", fwsim::kLowWordZero)}},
    // A PAL device that never writes the byte leaves the module's preset: NTSC.
    {"StandardByteUntouched",
     {"standard-untouched", kPal},
     kOk,
     1,
     device_api::kNtscLines,
     true,
     kFreshCommand},
    {"GraphActiveAnswers256",
     {"graph-active-256", kPal},
     kOk,
     1,
     device_api::kPalLines,
     true,
     kFreshCommand},
};

INSTANTIATE_TEST_SUITE_P(Device, DeviceVariant, ::testing::ValuesIn(kVariants),
                         test_support::CaseName());

// ---- Commands one after another in one process ----------------------------------------------

struct RepeatCase {
    const char* name;
    PluginFolderOptions device;
    int frameLines;
    std::vector<std::string> secondCommand;
};

class SecondCommand : public ::testing::TestWithParam<RepeatCase> {};

// The device object is destroyed after every command, the library and its graph are not.
TEST_P(SecondCommand, FindsTheGraphTheFirstLeft) {
    const RepeatCase& c = GetParam();
    TestBench bench(c.device);
    ASSERT_TRUE(bench.module);
    ASSERT_EQ(bench.Run(kSendToDevice).result, kOk);
    const size_t firstCommandCalls = DeviceCalls(bench.plugins.folder()).size();
    bench.host.ClearCalls();
    EXPECT_EQ(bench.Run(kSendToDevice).result, kOk);
    EXPECT_EQ(FrameLinesAskedFor(bench), c.frameLines) << "the standard read again";
    std::vector<std::string> calls = DeviceCalls(bench.plugins.folder());
    ASSERT_GE(calls.size(), firstCommandCalls);
    calls.erase(calls.begin(), calls.begin() + static_cast<ptrdiff_t>(firstCommandCalls));
    EXPECT_EQ(calls, c.secondCommand);
}

const RepeatCase kRepeats[] = {
    {"Ntsc", {"", kNtsc}, device_api::kNtscLines, kLaterCommand},
    {"Pal", {"", kPal}, device_api::kPalLines, kLaterCommand},
    {"IsGraphActiveNotExported",
     {"no-is-graph-active", kNtsc},
     device_api::kNtscLines,
     {"Initialize ok", "ChangeState(1) ok", "ChangeState(2) ok", "ShowImage ok",
      "ChangeState(1) ok"}},
    // An answer of 256 is false: the graph is set up again, and paused at once.
    {"GraphActiveAnswers256",
     {"graph-active-256", kPal},
     device_api::kPalLines,
     {"IsGraphActive 256", "Initialize ok", "ChangeState(1) ok", "ChangeState(2) ok",
      "ShowImage ok", "ChangeState(1) ok"}},
};

INSTANTIATE_TEST_SUITE_P(Device, SecondCommand, ::testing::ValuesIn(kRepeats),
                         test_support::CaseName());

TEST(DeviceOpen, LeavesAnActiveGraphAsItIs) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    ASSERT_EQ(bench.Run(kVideoPreview).result, host_api::kResultContinueEnds);
    size_t before = DeviceCalls(bench.plugins.folder()).size();
    EXPECT_EQ(bench.Call(kVideoPreview, kPrepare), kOk);
    std::vector<std::string> calls = DeviceCalls(bench.plugins.folder());
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back(), "IsGraphActive 1") << "no initialisation, no state change";
    EXPECT_EQ(DeviceReady(bench, kVideoPreview), 1);
}

TEST(DeviceOpen, WithoutTheLibraryPreparesAndTheStartFails) {
    TestBench bench(test_support::NoDeviceLibrary());
    ASSERT_TRUE(bench.module);
    EXPECT_EQ(bench.Call(kSendToDevice, kPrepare), kOk);
    EXPECT_EQ(DeviceReady(bench, kSendToDevice), 0);
    EXPECT_EQ(bench.Call(kSendToDevice, kStart), kNoLibrary);
    EXPECT_FALSE(bench.Called("buffer.allocate")) << "nothing is rendered";
    EXPECT_EQ(StateBlock(bench, kSendToDevice)->deviceLibrary, nullptr);
}

TEST(DeviceOpen, LoadThatFailedAtPrepareIsTriedAgainAtStart) {
    TestBench bench(test_support::NoDeviceLibrary());
    ASSERT_TRUE(bench.module);
    ASSERT_EQ(bench.Call(kSendToDevice, kPrepare), kOk);
    ASSERT_EQ(DeviceReady(bench, kSendToDevice), 0);
    const std::wstring folder = bench.plugins.folder();
    ASSERT_TRUE(CopyFileW((test_support::PluginsDirectory() + L"\\" + kDeviceFile).c_str(),
                          (folder + L"\\" + kDeviceFile).c_str(), FALSE));
    ASSERT_TRUE(WriteTextFile(folder + L"\\" + kDeviceIniFile, kNtsc));

    // The library is there now, but nobody initialised it: running fails with its status.
    EXPECT_EQ(bench.Call(kSendToDevice, kStart), HostCode(fwsim::kGraphNotBuilt));
    EXPECT_NE(StateBlock(bench, kSendToDevice)->deviceLibrary, nullptr);
    EXPECT_EQ(DeviceCalls(folder),
              (std::vector<std::string>{Failed("ChangeState(2)", fwsim::kGraphNotBuilt)}));
}

// A pause that fails after a fresh initialisation fails Prepare with its code; once the
// graph is set up, the next command's Open leaves it alone and only Finish's pause fails.
TEST(DevicePause, FailsPrepareAfterAFreshInitialiseAndLaterFinish) {
    TestBench bench(test_support::PluginFolderOptions{"pause-fails", kNtsc});
    ASSERT_TRUE(bench.module);
    const int16_t refused = HostCode(fwsim::kWrongState);
    stand_in::CommandOutcome first = bench.Run(kSendToDevice);
    EXPECT_EQ(first.result, refused);
    EXPECT_EQ(first.lastSelector, kPrepare);
    EXPECT_EQ(DeviceReady(bench, kSendToDevice), 1);
    std::vector<std::string> expected = {"IsGraphActive 0", "Initialize ok",
                                         Failed("ChangeState(1)", fwsim::kWrongState)};
    EXPECT_EQ(DeviceCalls(bench.plugins.folder()), expected);

    stand_in::CommandOutcome second = bench.Run(kSendToDevice);
    EXPECT_EQ(second.result, refused);
    EXPECT_EQ(second.lastSelector, host_api::kSelectorFinish);
    EXPECT_TRUE(IsEmpty(second.requestedAfterStart)) << "the frame was sent";
    expected.insert(expected.end(), {"IsGraphActive 1", "ChangeState(2) ok", "ShowImage ok",
                                     Failed("ChangeState(1)", fwsim::kWrongState)});
    EXPECT_EQ(DeviceCalls(bench.plugins.folder()), expected);
}

// The device takes the frame, but a failure the reading left in the result still fails the
// step: the rectangle stays as the host set it and the host gets the reading's code.
TEST(DeviceShowImage, KeepsAFailureTheReadingLeft) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    bench.document = stand_in::MakeDocument(host_api::kModeIndexed, 64, 48, 1,
                                            [](int, int x, int) { return x; });
    // The second buffer is the reading's index plane, after the planar buffer.
    stand_in::CallFault noIndexBuffer;
    noIndexBuffer.operation = "buffer.allocate";
    noIndexBuffer.nth = 2;
    bench.host.AddCallFault(noIndexBuffer);
    stand_in::CommandOutcome outcome = bench.Run(kSendToDevice);
    EXPECT_EQ(outcome.result, host_api::kResultOutOfMemory);
    EXPECT_EQ(outcome.lastSelector, kStart);
    EXPECT_FALSE(IsEmpty(outcome.requestedAfterStart));
    EXPECT_EQ(FrameLinesAskedFor(bench), device_api::kNtscLines);
    std::vector<std::string> expected(kFreshCommand.begin(), kFreshCommand.end() - 1);
    EXPECT_EQ(DeviceCalls(bench.plugins.folder()), expected) << "no pause at Finish";
}

// ---- A FireWire.dll that is there but no device library -------------------------------------

enum class Broken { kText, kTruncatedCopy, kFolder, kOtherLibrary };

struct BrokenCase {
    const char* name;
    Broken shape;
};

// Puts something under the library's name in the module's folder.
bool PlaceBrokenLibrary(const std::wstring& folder, Broken shape) {
    const std::wstring path = folder + L"\\" + kDeviceFile;
    std::string real;
    switch (shape) {
        case Broken::kText:
            return WriteTextFile(path, "not a library\r\n");
        case Broken::kTruncatedCopy:
            return ReadTextFile(test_support::PluginsDirectory() + L"\\" + kDeviceFile, real) &&
                   WriteTextFile(path, real.substr(0, real.size() / 3));
        case Broken::kFolder:
            return CreateDirectoryW(path.c_str(), nullptr) != FALSE;
        case Broken::kOtherLibrary:  // a loadable DLL that exports none of the five
            return CopyFileW((test_support::PluginsDirectory() + L"\\" + kModuleFile).c_str(),
                             path.c_str(), FALSE) != FALSE;
    }
    return false;
}

class BrokenLibrary : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenLibrary, LeavesTheModuleWorkingWithoutADevice) {
    TestBench bench(test_support::NoDeviceLibrary());
    ASSERT_TRUE(bench.module);
    ASSERT_TRUE(PlaceBrokenLibrary(bench.plugins.folder(), GetParam().shape));
    EXPECT_EQ(bench.Call(kSendToDevice, kPrepare), kOk);
    EXPECT_EQ(DeviceReady(bench, kSendToDevice), 0);
    EXPECT_EQ(bench.Call(kSendToDevice, kStart), kNoLibrary);
    EXPECT_FALSE(bench.Called("buffer.allocate")) << "nothing is rendered";
    EXPECT_EQ(bench.answerer.boxesClosed(), 1) << "the no-device message";
}

const BrokenCase kBroken[] = {
    {"TextFile", Broken::kText},
    {"TruncatedCopy", Broken::kTruncatedCopy},
    {"Folder", Broken::kFolder},
    {"LibraryWithoutTheFunctions", Broken::kOtherLibrary},
};

INSTANTIATE_TEST_SUITE_P(Device, BrokenLibrary, ::testing::ValuesIn(kBroken),
                         test_support::CaseName());

// ---- What the module asks of the platform's loader -------------------------------------------

// The address slot through which a loaded module calls an imported function, found by the
// function's name; null when the module does not import it by name.
void** FindImportSlot(HMODULE module, const char* name) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* library =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (library->OriginalFirstThunk == 0) continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

// Sends one import of a module to a replacement for the life of the object.
class ImportHook {
public:
    ImportHook(HMODULE module, const char* name, void* replacement)
        : slot_(FindImportSlot(module, name)) {
        EXPECT_NE(slot_, nullptr) << name;
        if (slot_ != nullptr) original_ = Exchange(replacement);
    }
    ~ImportHook() {
        if (slot_ != nullptr) Exchange(original_);
    }
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

private:
    void* Exchange(void* value) {
        DWORD previous = 0;
        VirtualProtect(slot_, sizeof(*slot_), PAGE_READWRITE, &previous);
        void* old = *slot_;
        *slot_ = value;
        VirtualProtect(slot_, sizeof(*slot_), previous, &previous);
        return old;
    }

    void** slot_;
    void* original_ = nullptr;
};

// The device library's loads and look-ups, in the order the module made them.
std::vector<std::string> g_loaderCalls;

bool AnActivationContextIsActive() {
    HANDLE context = nullptr;
    if (!GetCurrentActCtx(&context) || context == nullptr) return false;
    ReleaseActCtx(context);
    return true;
}

HMODULE WINAPI RecordingLoadLibraryA(LPCSTR path) {
    g_loaderCalls.push_back(std::string("load ") + path +
                            (AnActivationContextIsActive() ? " in a context" : ""));
    return LoadLibraryA(path);
}

FARPROC WINAPI RecordingGetProcAddress(HMODULE module, LPCSTR name) {
    if (HIWORD(reinterpret_cast<uintptr_t>(name)) != 0 && std::strncmp(name, "FWG_", 4) == 0)
        g_loaderCalls.push_back(name);
    return GetProcAddress(module, name);
}

// Records the module's loads and look-ups for the life of the object.
class LoaderRecorder {
public:
    explicit LoaderRecorder(HMODULE module)
        : load_(module, "LoadLibraryA", reinterpret_cast<void*>(&RecordingLoadLibraryA)),
          lookUp_(module, "GetProcAddress", reinterpret_cast<void*>(&RecordingGetProcAddress)) {
        g_loaderCalls.clear();
    }
    std::vector<std::string> Take() {
        std::vector<std::string> calls;
        calls.swap(g_loaderCalls);
        return calls;
    }

private:
    ImportHook load_;
    ImportHook lookUp_;
};

// The library is loaded once, by its full path inside the module's activation context; every
// call looks its function up again.
TEST(DeviceLookUps, EveryCallLooksItsFunctionUpByName) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    LoaderRecorder recorder(bench.module->instance());
    const std::string load = "load " + test_support::Narrow(bench.plugins.folder()) + "\\" +
                             test_support::Narrow(kDeviceFile) + " in a context";
    ASSERT_EQ(bench.Run(kSendToDevice).result, kOk);
    EXPECT_EQ(
        recorder.Take(),
        (std::vector<std::string>{load, device_api::kIsGraphActiveName, device_api::kInitializeName,
                                  device_api::kChangeStateName, device_api::kChangeStateName,
                                  device_api::kShowImageName, device_api::kChangeStateName}));
    ASSERT_EQ(bench.Run(kSendToDevice).result, kOk);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{
                                   device_api::kIsGraphActiveName, device_api::kChangeStateName,
                                   device_api::kShowImageName, device_api::kChangeStateName}));
}

// While the library cannot be loaded, every look-up tries the load again.
TEST(DeviceLookUps, AMissingLibraryIsTriedAgainAtEveryLookUp) {
    TestBench bench(test_support::NoDeviceLibrary());
    ASSERT_TRUE(bench.module);
    LoaderRecorder recorder(bench.module->instance());
    const std::string load = "load " + test_support::Narrow(bench.plugins.folder()) + "\\" +
                             test_support::Narrow(kDeviceFile) + " in a context";
    ASSERT_EQ(bench.Call(kSendToDevice, kPrepare), kOk);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{load, load}))
        << "FWG_IsGraphActive, then FWG_Initialize";
    ASSERT_EQ(bench.Call(kSendToDevice, kStart), kNoLibrary);
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{load})) << "FWG_ChangeState";
    EXPECT_FALSE(AnActivationContextIsActive()) << "deactivated after each load";
}

// ---- The frame and the log of "Send Video Preview to Device" ----------------------------------

struct BmpFile {
    std::string bytes;
    uint32_t Field(size_t at, int size) const {
        uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
        return value;
    }
    // Blue, green, red of a pixel; line 0 is the first stored line (the picture's bottom).
    std::vector<int> Pixel(int x, int line) const {
        size_t at = kBmpHeaderBytes + static_cast<size_t>(line) * device_api::kFrameLineBytes +
                    static_cast<size_t>(x) * device_api::kBytesPerPixel;
        return {static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 1]),
                static_cast<uint8_t>(bytes[at + 2])};
    }
};

TEST(SendToDevice, EndsWithTheFrameInTheDevicesFolderAndTheCallsInItsLog) {
    TestBench bench(test_support::NtscDevice(test_support::Frames::kWritten));
    ASSERT_TRUE(bench.module);
    bench.document = SolidDocument(200, 100, 50);
    ASSERT_EQ(bench.Run(kSendToDevice).result, kOk);
    EXPECT_EQ(DeviceCalls(bench.plugins.folder()), kFreshCommand);

    BmpFile bmp;
    ASSERT_TRUE(ReadTextFile(bench.plugins.folder() + L"\\Frames\\frame-000001.bmp", bmp.bytes));
    const int lines = device_api::kNtscLines;
    ASSERT_EQ(bmp.bytes.size(), kBmpHeaderBytes + size_t(lines) * device_api::kFrameLineBytes);
    EXPECT_EQ(bmp.bytes.substr(0, 2), "BM");
    EXPECT_EQ(bmp.Field(18, 4), uint32_t(device_api::kFrameWidth));
    EXPECT_EQ(bmp.Field(22, 4), uint32_t(lines)) << "positive: bottom-up";
    EXPECT_EQ(bmp.Field(28, 2), 24u);
    EXPECT_EQ(bmp.Pixel(device_api::kFrameWidth / 2, lines / 2), (std::vector<int>{50, 100, 200}));
    EXPECT_EQ(bmp.Pixel(0, 0), (std::vector<int>{128, 128, 128}));
}

// Every byte of the headers of an NTSC frame, as the device has always written them.
TEST(SendToDevice, WritesTheBmpHeadersByteForByte) {
    TestBench bench(test_support::NtscDevice(test_support::Frames::kWritten));
    ASSERT_TRUE(bench.module);
    ASSERT_EQ(bench.Run(kSendToDevice).result, kOk);
    std::string bmp;
    ASSERT_TRUE(ReadTextFile(bench.plugins.folder() + L"\\Frames\\frame-000001.bmp", bmp));
    const uint8_t expected[kBmpHeaderBytes] = {
        'B',  'M',  0x36, 0xD2, 0x0F, 0x00, 0, 0, 0,    0,    54, 0,
        0,    0,                                                      // size 1036854, offset 54
        40,   0,    0,    0,    0xD0, 0x02, 0, 0, 0xE0, 0x01, 0,  0,  // 40-byte header, 720 x 480
        1,    0,    24,   0,    0,    0,    0, 0,   // one plane, 24 bits, no compression
        0x00, 0xD2, 0x0F, 0x00,                     // 1036800 bytes of pixels
        0x13, 0x0B, 0,    0,    0x13, 0x0B, 0, 0,   // 2835 pixels a metre, 72 dpi
        0,    0,    0,    0,    0,    0,    0, 0};  // no colour table
    ASSERT_GE(bmp.size(), size_t(kBmpHeaderBytes));
    EXPECT_EQ(bmp.substr(0, kBmpHeaderBytes),
              std::string(reinterpret_cast<const char*>(expected), kBmpHeaderBytes));
}

// ---- Where the library is loaded from -------------------------------------------------------

// Sets the process's current directory for the life of the object.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::wstring& path) {
        wchar_t previous[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, previous);
        previous_ = previous;
        EXPECT_TRUE(SetCurrentDirectoryW(path.c_str()));
    }
    ~CurrentDirectory() { SetCurrentDirectoryW(previous_.c_str()); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::wstring previous_;
};

// A folder holding a working device library that must never be the one loaded.
class DecoyDevice {
public:
    explicit DecoyDevice(const std::wstring& folder, const std::wstring& fileName = kDeviceFile)
        : folder_(folder) {
        EXPECT_TRUE(CopyFileW((test_support::PluginsDirectory() + L"\\" + kDeviceFile).c_str(),
                              (folder + L"\\" + fileName).c_str(), FALSE));
        EXPECT_TRUE(WriteTextFile(folder + L"\\" + kDeviceIniFile, kNtsc));
    }
    bool used() const { return !DeviceLogLines(folder_).empty(); }

private:
    std::wstring folder_;
};

struct DirectoryCase {
    const char* name;
    bool libraryBesideModule;
};

class CurrentDirectoryHasADevice : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(CurrentDirectoryHasADevice, TheModuleStillUsesOnlyItsOwnFolder) {
    const DirectoryCase& c = GetParam();
    TempDir elsewhere("elsewhere");
    DecoyDevice decoy(elsewhere.path());
    TestBench bench(c.libraryBesideModule ? PluginFolderOptions{"", kNtsc}
                                          : test_support::NoDeviceLibrary());
    ASSERT_TRUE(bench.module);
    CurrentDirectory inDecoy(elsewhere.path());

    EXPECT_EQ(bench.Call(kSendToDevice, kPrepare), kOk);
    EXPECT_EQ(DeviceReady(bench, kSendToDevice), c.libraryBesideModule ? 1 : 0);
    EXPECT_EQ(bench.Call(kSendToDevice, kStart), c.libraryBesideModule ? kOk : kNoLibrary);
    EXPECT_FALSE(decoy.used());
    EXPECT_EQ(!DeviceCalls(bench.plugins.folder()).empty(), c.libraryBesideModule);
}

const DirectoryCase kDirectories[] = {{"LibraryBesideTheModule", true},
                                      {"NoLibraryBesideTheModule", false}};

INSTANTIATE_TEST_SUITE_P(Device, CurrentDirectoryHasADevice, ::testing::ValuesIn(kDirectories),
                         test_support::CaseName());

// A folder below `base` whose full path, with its trailing backslash, is `length` characters.
std::wstring MakeFolderOfLength(const std::wstring& base, size_t length) {
    constexpr size_t kLongestComponent = 200;
    std::wstring path = base;
    while (path.size() + 1 < length) {
        size_t wanted = std::min(kLongestComponent, length - path.size() - 2);
        path += L"\\" + std::wstring(wanted, L'd');
        EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << "at " << path.size();
    }
    EXPECT_EQ(path.size() + 1, length);
    return path;
}

// Loads a module from any path, also one longer than the host accepts.
std::shared_ptr<stand_in::LoadedModule> LoadModuleAt(const std::wstring& path) {
    HMODULE library = LoadLibraryW(path.c_str());
    EXPECT_NE(library, nullptr) << "error " << GetLastError();
    if (library == nullptr) return nullptr;
    return std::make_shared<stand_in::LoadedModule>(library, path);
}

// Sends the small document through the module at `module`, expecting Start to find the device
// library (0) or to report it missing; returns how many no-device messages were closed.
int SendExpectingTheLibrary(const std::wstring& module, bool loads) {
    test_support::ModalAnswerer closer(
        test_support::Dialogs::kCancelled);  // the no-device message of a missing library
    stand_in::Host host;
    std::shared_ptr<stand_in::LoadedModule> loaded = LoadModuleAt(module);
    EXPECT_TRUE(loaded);
    if (!loaded) return 0;
    stand_in::Document document = shell_test::SmallRgbDocument();
    EXPECT_EQ(host.Call(*loaded, kSendToDevice, kPrepare, document), kOk);
    EXPECT_EQ(host.Call(*loaded, kSendToDevice, kStart, document), loads ? kOk : kNoLibrary);
    return closer.boxesClosed();
}

struct LongPathCase {
    const char* name;
    size_t folderLength;        // the module's folder with its trailing backslash
    const wchar_t* moduleName;  // the module's file in it
    bool loads;
};

constexpr size_t kAncestorLength = 200;

// The names a library path cut to the platform's limit would come to, and what the loader
// makes of a name that ends in a dot.
std::vector<std::wstring> CutLibraryNames(size_t folderLength) {
    const std::wstring fullName = kDeviceFile;
    size_t keep = MAX_PATH - 1 - std::min<size_t>(folderLength, MAX_PATH - 1);
    if (keep == 0 || keep >= fullName.size()) return {};
    std::wstring cut = fullName.substr(0, keep);
    std::vector<std::wstring> names = {cut};
    if (cut.back() == L'.') names.push_back(cut.substr(0, cut.size() - 1));
    return names;
}

class LongModulePath : public ::testing::TestWithParam<LongPathCase> {};

// Beside the module lie the real library and decoys under the names a cut path would come to;
// a few folders up lies another library, where a path cut inside a folder name would lead.
TEST_P(LongModulePath, NeverLoadsALibraryByAShortenedPath) {
    const LongPathCase& c = GetParam();
    TempDir root("long");
    const std::wstring ancestor = MakeFolderOfLength(root.path(), kAncestorLength);
    DecoyDevice above(ancestor);
    const std::wstring folder = MakeFolderOfLength(ancestor, c.folderLength);
    const std::wstring module = folder + L"\\" + c.moduleName;
    ASSERT_TRUE(CopyFileW((test_support::PluginsDirectory() + L"\\" + kModuleFile).c_str(),
                          module.c_str(), FALSE));
    DecoyDevice beside(folder);
    for (const std::wstring& name : CutLibraryNames(c.folderLength)) DecoyDevice cut(folder, name);

    const int boxesClosed = SendExpectingTheLibrary(module, c.loads);
    EXPECT_EQ(beside.used(), c.loads);
    EXPECT_FALSE(above.used());
    EXPECT_EQ(boxesClosed, c.loads ? 0 : 1);
}

const LongPathCase kLongPaths[] = {
    {"LibraryPathJustFits", MAX_PATH - 13, L"V.iwe", true},
    {"LibraryPathOneTooLong", MAX_PATH - 12, L"V.iwe", false},
    {"LibraryPathWouldBeCutAfterItsDot", MAX_PATH - 10, L"V.iwe", false},
    // The system cuts the module's name; where the cut fell cannot be known.
    {"ModuleNameCutInItsFileName", MAX_PATH - 14, kModuleFile, false},
    {"ModuleNameCutInsideAFolderName", kAncestorLength + 100, kModuleFile, false},
};

INSTANTIATE_TEST_SUITE_P(Device, LongModulePath, ::testing::ValuesIn(kLongPaths),
                         test_support::CaseName());

// ---- A module folder whose name the ANSI code page cannot carry ------------------------------

// The name as the file functions' ANSI code page gives it back, substitutes and look-alike
// letters included.
std::wstring ThroughAnsi(const std::wstring& name) {
    const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    char narrow[4 * MAX_PATH] = {};
    int length = WideCharToMultiByte(codePage, 0, name.c_str(), int(name.size()), narrow,
                                     int(sizeof(narrow)), nullptr, nullptr);
    wchar_t wide[4 * MAX_PATH] = {};
    length = MultiByteToWideChar(codePage, 0, narrow, length, wide, 4 * MAX_PATH);
    return std::wstring(wide, size_t(length > 0 ? length : 0));
}

struct UnicodeFolderCase {
    const char* name;
    const wchar_t* folder;
};

class UnicodeModuleFolder : public ::testing::TestWithParam<UnicodeFolderCase> {};

// Where the ANSI form of the module's folder is another folder, a library there must never be
// the one loaded; the library beside the module is loaded only by its exact name.
TEST_P(UnicodeModuleFolder, NeverLoadsTheLibraryOfALookAlikeFolder) {
    const UnicodeFolderCase& c = GetParam();
    TempDir root("unicode");
    const std::wstring folder = root.path() + L"\\" + c.folder;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring lookAlike = ThroughAnsi(folder);
    const bool carried = lookAlike == folder;
    std::unique_ptr<DecoyDevice> decoy;
    if (!carried && CreateDirectoryW(lookAlike.c_str(), nullptr))
        decoy = std::make_unique<DecoyDevice>(lookAlike);
    const std::wstring module = folder + L"\\" + kModuleFile;
    ASSERT_TRUE(CopyFileW((test_support::PluginsDirectory() + L"\\" + kModuleFile).c_str(),
                          module.c_str(), FALSE));
    DecoyDevice beside(folder);

    SendExpectingTheLibrary(module, carried);
    EXPECT_EQ(beside.used(), carried);
    if (decoy) {
        EXPECT_FALSE(decoy->used());
    }
}

const UnicodeFolderCase kUnicodeFolders[] = {
    {"LatinWithMacron", L"Plug-ins-\u0101"},
    {"PolishLetters", L"\u0141\u00F3d\u017A"},
    {"Greek", L"\u03A9mega"},
    {"Plain", L"Plug-ins"},
};

INSTANTIATE_TEST_SUITE_P(Device, UnicodeModuleFolder, ::testing::ValuesIn(kUnicodeFolders),
                         test_support::CaseName());

// ---- A module name on a double-byte code page -----------------------------------------------

// On code page 932 the second byte of U+8868 and of U+80FD is 0x5C, the backslash's byte. The
// test script runs these cases again under that code page (VP_EXPECT_CODE_PAGE says so); on any
// other code page the names are not carried exactly and nothing may load.
struct DoubleByteNameCase {
    const char* name;
    const wchar_t* folder;
    const wchar_t* moduleName;
};

class DoubleByteModuleName : public ::testing::TestWithParam<DoubleByteNameCase> {};

TEST_P(DoubleByteModuleName, FindsTheLibraryBesideTheModule) {
    const DoubleByteNameCase& c = GetParam();
    if (const char* expected = std::getenv("VP_EXPECT_CODE_PAGE")) {
        ASSERT_EQ(GetACP(), UINT(std::atoi(expected))) << "the code page was not set";
    }
    TempDir root("dbcs");
    const std::wstring folder = root.path() + L"\\" + c.folder;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring module = folder + L"\\" + c.moduleName;
    ASSERT_TRUE(CopyFileW((test_support::PluginsDirectory() + L"\\" + kModuleFile).c_str(),
                          module.c_str(), FALSE));
    const bool carried = ThroughAnsi(module) == module;
    DecoyDevice beside(folder);

    SendExpectingTheLibrary(module, carried);
    EXPECT_EQ(beside.used(), carried);
}

const DoubleByteNameCase kDoubleByteNames[] = {
    {"NameEndsInATrailByteBackslash", L"Plug-ins", L"\u8868.iwe"},
    {"FolderAndNameWithTrailByteBackslashes", L"\u80FD", L"\u80FD\u8868.iwe"},
};

INSTANTIATE_TEST_SUITE_P(Device, DoubleByteModuleName, ::testing::ValuesIn(kDoubleByteNames),
                         test_support::CaseName());

// ---- Loading the module ---------------------------------------------------------------------

// Attaching runs under the loader lock: the module records itself and loads nothing; the
// library waits for the first device operation, which the about box is not.
TEST(ModuleAttach, LeavesTheDeviceLibraryForTheFirstDeviceOperation) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    const std::wstring library = bench.plugins.folder() + L"\\" + kDeviceFile;
    EXPECT_EQ(GetModuleHandleW(library.c_str()), nullptr);
    EXPECT_EQ(bench.host.RunAbout(*bench.module, kVideoPreview), kOk);
    EXPECT_EQ(GetModuleHandleW(library.c_str()), nullptr);
    EXPECT_TRUE(DeviceLogLines(bench.plugins.folder()).empty());

    ASSERT_EQ(bench.Call(kSendToDevice, kPrepare), kOk);
    EXPECT_EQ(GetModuleHandleW(library.c_str()), StateBlock(bench, kSendToDevice)->deviceLibrary);
    EXPECT_NE(StateBlock(bench, kSendToDevice)->deviceLibrary, nullptr);
}

// ---- The activation context of the load -----------------------------------------------------

TEST(DeviceLibraryLoad, RunsInsideTheModulesCommonControlsContext) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    ASSERT_EQ(bench.Call(kSendToDevice, kPrepare), kOk);
    // The context is the module's own, made from the manifest inside the module's file.
    std::string expected = "loaded inside an activation context with Common Controls 6 (manifest " +
                           test_support::Narrow(bench.plugins.modulePath()) + ")";
    EXPECT_TRUE(DeviceLogMentions(bench.plugins.folder(), expected)) << expected;
}

HANDLE WINAPI RefusingCreateActCtxW(PCACTCTXW) {
    SetLastError(ERROR_SXS_CANT_GEN_ACTCTX);
    return INVALID_HANDLE_VALUE;
}

// The library does not need the context: without one it is loaded all the same.
TEST(DeviceLibraryLoad, GoesOnWhenNoContextCanBeMade) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    ImportHook refuse(bench.module->instance(), "CreateActCtxW",
                      reinterpret_cast<void*>(&RefusingCreateActCtxW));
    stand_in::CommandOutcome outcome = bench.Run(kSendToDevice);
    EXPECT_EQ(outcome.result, kOk);
    EXPECT_EQ(DeviceCalls(bench.plugins.folder()), kFreshCommand);
    EXPECT_TRUE(
        DeviceLogMentions(bench.plugins.folder(), "loaded with no activation context active"));
}

// ---- The monitor window, painted by the host's message loop ---------------------------------

// The monitor of the device library the module loaded; null when it made none.
HWND MonitorOf(const TestBench& bench) {
    const PluginGlobals* globals = StateBlock(bench, kSendToDevice);
    if (globals == nullptr || globals->deviceLibrary == nullptr) return nullptr;
    return test_support::MonitorWindowOf(globals->deviceLibrary);
}

// The window's client area as it paints it, at (x, y) as red, green, blue.
std::vector<int> PaintedPixel(HWND window, int x, int y) {
    const COLORREF pixel = test_support::PaintClient(window).At(x, y);
    return {GetRValue(pixel), GetGValue(pixel), GetBValue(pixel)};
}

struct MonitorCase {
    const char* name;
    std::string ini;
    int clientWidth;
    const wchar_t* caption;
};

class MonitorWindow : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(MonitorWindow, ShowsTheLastFrameAtTheDisplayAspect) {
    const MonitorCase& c = GetParam();
    TestBench bench(test_support::PluginFolderOptions{"", c.ini});
    ASSERT_TRUE(bench.module);
    bench.document = SolidDocument(200, 40, 90);
    ASSERT_EQ(bench.Run(kSendToDevice).result, kOk);
    bench.document = SolidDocument(30, 160, 220);
    ASSERT_EQ(bench.Run(kSendToDevice).result, kOk);
    test_support::PumpMessages();

    HWND monitor = MonitorOf(bench);
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(IsWindowVisible(monitor));
    EXPECT_EQ(GetParent(monitor), nullptr) << "a top-level window";
    EXPECT_EQ(test_support::WindowText(monitor), c.caption);
    RECT client;
    GetClientRect(monitor, &client);
    EXPECT_EQ(client.right, c.clientWidth);
    EXPECT_EQ(client.bottom, 480);
    // The host's frame buffer is gone by now: the window paints its own copy.
    EXPECT_EQ(PaintedPixel(monitor, client.right / 2, client.bottom / 2),
              (std::vector<int>{30, 160, 220}));
    EXPECT_EQ(PaintedPixel(monitor, 4, 4), (std::vector<int>{128, 128, 128}));
    DestroyWindow(monitor);
}

const MonitorCase kMonitors[] = {
    {"NtscStandard", IniWith("NTSC", "[output]\nmonitor = yes\n"), 640,
     L"FireWire Monitor - NTSC 4:3"},
    {"PalWidescreen", IniWith("PAL", "[device]\naspect = 16:9\n[output]\nmonitor = yes\n"), 854,
     L"FireWire Monitor - PAL 16:9"},
};

INSTANTIATE_TEST_SUITE_P(Device, MonitorWindow, ::testing::ValuesIn(kMonitors),
                         test_support::CaseName());

// ---- The simulated device on its own ---------------------------------------------------------

enum class Op { kIsGraphActive, kInitialize, kChangeState, kShowImage, kTerminate };

struct Step {
    Op op;
    int32_t argument;  // the state; for the two byte calls the preset byte, -1: a null address
    int64_t answer;    // status, or what FWG_IsGraphActive returns
    int isNtscAfter;   // -1: not looked at
};

struct ScriptCase {
    const char* name;
    std::string variant;
    std::string ini;
    std::vector<Step> steps;
};

class DeviceStates : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(DeviceStates, AnswerEveryCallInTurn) {
    const ScriptCase& c = GetParam();
    DirectDevice device(c.variant, &c.ini);
    ASSERT_TRUE(device.loaded());
    std::vector<uint8_t> frame = TestFrame(device_api::kPalLines);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        uint8_t isNtsc = static_cast<uint8_t>(step.argument);
        uint8_t* byte = step.argument < 0 ? nullptr : &isNtsc;
        int64_t answer = 0;
        switch (step.op) {
            case Op::kIsGraphActive:
                answer = device.IsGraphActive(byte);
                break;
            case Op::kInitialize:
                answer = device.Initialize(byte);
                break;
            case Op::kChangeState:
                answer = device.ChangeState(step.argument);
                break;
            case Op::kShowImage:
                answer = device.ShowImage(step.argument < 0 ? nullptr : frame.data());
                break;
            case Op::kTerminate:
                answer = device.Terminate();
                break;
        }
        EXPECT_EQ(answer, step.answer) << "step " << i + 1;
        if (step.isNtscAfter >= 0) {
            EXPECT_EQ(isNtsc, step.isNtscAfter) << "step " << i + 1;
        }
    }
}

const std::string kQuietNtsc = IniWith("NTSC", "");
const std::string kQuietPal = IniWith("PAL", "");
constexpr int32_t kRunning = device_api::kStateRunning;
constexpr int32_t kPaused = device_api::kStatePaused;

const ScriptCase kScripts[] = {
    {"GraphLifeOnAnNtscDevice",
     "",
     kQuietNtsc,
     {{Op::kIsGraphActive, 7, 0, 7},
      {Op::kChangeState, kRunning, fwsim::kGraphNotBuilt, -1},
      {Op::kShowImage, 0, fwsim::kGraphNotBuilt, -1},
      {Op::kInitialize, 7, fwsim::kOk, 1},
      {Op::kShowImage, 0, fwsim::kGraphNotRunning, -1},
      {Op::kChangeState, kPaused, fwsim::kOk, -1},
      {Op::kShowImage, 0, fwsim::kGraphNotRunning, -1},
      {Op::kChangeState, kRunning, fwsim::kOk, -1},
      {Op::kShowImage, 0, fwsim::kOk, -1},
      {Op::kShowImage, -1, fwsim::kPointer, -1},
      {Op::kChangeState, 3, fwsim::kInvalidArgument, -1},
      {Op::kChangeState, -1, fwsim::kInvalidArgument, -1},
      {Op::kInitialize, -1, fwsim::kPointer, -1},
      {Op::kIsGraphActive, 7, 1, 1},
      {Op::kTerminate, 0, fwsim::kOk, -1},
      {Op::kIsGraphActive, 7, 0, 7},
      {Op::kChangeState, kPaused, fwsim::kGraphNotBuilt, -1},
      {Op::kInitialize, 7, fwsim::kOk, 1}}},
    {"PalDeviceReportsItsStandard",
     "",
     kQuietPal,
     {{Op::kInitialize, 1, fwsim::kOk, 0}, {Op::kIsGraphActive, 1, 1, 0}}},
    {"DeviceNotAttached",
     "",
     IniWith("PAL", "[device]\nattached = no\n"),
     {{Op::kInitialize, 1, fwsim::kDeviceNotConnected, 1},
      {Op::kIsGraphActive, 1, 0, 1},
      {Op::kChangeState, kPaused, fwsim::kGraphNotBuilt, -1}}},
    {"StandardUntouchedVariant",
     "standard-untouched",
     kQuietPal,
     {{Op::kInitialize, 1, fwsim::kOk, 1}, {Op::kIsGraphActive, 1, 1, 1}}},
    {"GraphActive256Variant",
     "graph-active-256",
     kQuietNtsc,
     {{Op::kIsGraphActive, 1, 0, 1},
      {Op::kInitialize, 0, fwsim::kOk, 1},
      {Op::kIsGraphActive, 0, 256, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Device, DeviceStates, ::testing::ValuesIn(kScripts),
                         test_support::CaseName());

// ---- Its settings file ------------------------------------------------------------------------

struct SettingsCase {
    const char* name;
    bool hasFile;
    std::string ini;
    std::string logSays;  // empty: no settings message at all
    int32_t initialize;
    int isNtsc;
};

class DeviceSettingsFile : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(DeviceSettingsFile, FallsBackSafelyAndSaysWhy) {
    const SettingsCase& c = GetParam();
    DirectDevice device("", c.hasFile ? &c.ini : nullptr);
    ASSERT_TRUE(device.loaded());
    uint8_t isNtsc = 1;
    EXPECT_EQ(device.Initialize(&isNtsc), c.initialize);
    EXPECT_EQ(isNtsc, c.isNtsc);
    if (c.logSays.empty()) {
        for (const std::string& line : DeviceLogLines(device.folder()))
            EXPECT_EQ(line.find(" line "), std::string::npos) << line;
    } else {
        EXPECT_TRUE(DeviceLogMentions(device.folder(), c.logSays)) << c.logSays;
    }
}

// Text as Notepad saves it "Unicode": UTF-16 behind its byte order mark.
std::string Utf16File(const std::string& ascii, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return bytes;
}

std::string ManyLines(const std::string& first, const std::string& line, int count) {
    std::string text = first;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

const SettingsCase kSettings[] = {
    {"NoFile", false, "", "FireWire.ini was not found beside the library; an attached NTSC device",
     fwsim::kOk, 1},
    {"PalNotAttached", true, "[device]\nstandard = pal\nattached = No\n", "",
     fwsim::kDeviceNotConnected, 1},
    {"UnknownStandard", true, "[device]\nstandard = SECAM\n",
     "line 2: standard \"SECAM\" is not NTSC or PAL; the default (NTSC) is used", fwsim::kOk, 1},
    {"BadValueAfterAGoodOne", true, "[device]\nstandard = PAL\nstandard = 625\n",
     "line 3: standard \"625\"", fwsim::kOk, 1},
    {"UnclearAttachment", true, "[device]\nstandard = PAL\nattached = maybe\n",
     "attached \"maybe\" is not yes or no; the default (yes) is used", fwsim::kOk, 0},
    {"UnknownKey", true, "[device]\ncolour = red\nstandard = PAL\n",
     "line 2: unknown setting \"colour\" in [device] is ignored", fwsim::kOk, 0},
    {"KeyOutsideASection", true, "standard = PAL\n", "unknown setting \"standard\" in []",
     fwsim::kOk, 1},
    {"NotAKeyValueLine", true, "\xEF\xBB\xBF; comment\n[device]\nPAL please\nstandard=PAL\n",
     "line 3: \"PAL please\" is neither [section] nor key = value", fwsim::kOk, 0},
    {"FileTooLarge", true, "[device]\nstandard = PAL\n" + std::string(70000, ';'),
     "FireWire.ini is larger than", fwsim::kOk, 1},
    {"FileTooLargeNamesTheLine", true, ManyLines("[device]\n", "; comment\n", 7000),
     "FireWire.ini is larger than 65536 bytes (the limit falls in line 6554)", fwsim::kOk, 1},
    {"Utf16AsNotepadSavesIt", true, Utf16File("[device]\r\nstandard = PAL\r\n", false), "",
     fwsim::kOk, 0},
    {"Utf16BigEndian", true, Utf16File("[device]\nstandard = PAL\n", true), "", fwsim::kOk, 0},
    {"Utf16CutShort", true, Utf16File("[device]\nstandard = PAL\n", false) + "x",
     "FireWire.ini is UTF-16 with an odd number of bytes", fwsim::kOk, 1},
    {"NulBytesWithoutAMark", true, std::string("[device]\nstandard = PAL\nattached\0 = no\n", 39),
     "FireWire.ini holds a NUL byte in line 3", fwsim::kOk, 1},
    {"KeyGivenTwice", true, "[device]\nstandard = PAL\nattached = yes\nstandard = NTSC\n",
     "line 4: standard is set again (first in line 2); this line counts", fwsim::kOk, 1},
    // Line ends as Windows, Unix and old Mac editors save them read alike, lines counted alike.
    {"CrLfLineEnds", true, "[device]\r\nstandard = PAL\r\nattached = maybe\r\n",
     "line 3: attached \"maybe\" is not yes or no", fwsim::kOk, 0},
    {"LfLineEnds", true, "[device]\nstandard = PAL\nattached = maybe\n",
     "line 3: attached \"maybe\" is not yes or no", fwsim::kOk, 0},
    {"CrLineEnds", true, "[device]\rstandard = PAL\rattached = maybe\r",
     "line 3: attached \"maybe\" is not yes or no", fwsim::kOk, 0},
    {"CrLineEndsWithoutALastOne", true, "; old Mac\r[device]\rstandard = PAL", "", fwsim::kOk, 0},
    {"MixedLineEnds", true, "[device]\r\n\r\rstandard = PAL\n\nattached = maybe\r",
     "line 6: attached \"maybe\" is not yes or no", fwsim::kOk, 0},
    {"CrLineEndsTheLimitFallsIn", true, ManyLines("[device]\r", "; comment\r", 7000),
     "FireWire.ini is larger than 65536 bytes (the limit falls in line 6554)", fwsim::kOk, 1},
    {"CrLineEndsBeforeANulByte", true, std::string("[device]\rstandard = PAL\r\0", 25),
     "FireWire.ini holds a NUL byte in line 3", fwsim::kOk, 1},
};

INSTANTIATE_TEST_SUITE_P(Device, DeviceSettingsFile, ::testing::ValuesIn(kSettings),
                         test_support::CaseName());

// ---- Its frames folder ------------------------------------------------------------------------

struct FolderCase {
    const char* name;
    std::string setting;
    const wchar_t* written;  // the BMP written, relative to the library; null: none
};

class FramesFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FramesFolder, IsOnlyEverBelowTheLibrarysFolder) {
    const FolderCase& c = GetParam();
    const std::string ini = kQuietNtsc + "frames_folder = " + c.setting + "\n";
    DirectDevice device("", &ini);
    ASSERT_TRUE(device.loaded());
    device.Start();
    std::vector<uint8_t> frame = TestFrame(device_api::kNtscLines);
    EXPECT_EQ(device.ShowImage(frame.data()), fwsim::kOk);

    std::vector<std::wstring> files;
    ListFiles(device.folder(), L"", files);
    std::vector<std::wstring> expected = {kDeviceFile, kDeviceIniFile, kDeviceLog};
    if (c.written != nullptr) expected.push_back(c.written);
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    EXPECT_FALSE(Exists(device.folder() + L"\\..\\escape"));
    EXPECT_FALSE(Exists(L"C:\\escape"));
    if (c.written == nullptr) {
        EXPECT_TRUE(
            DeviceLogMentions(device.folder(), "is not a folder below the library's folder"));
    } else {
        std::string bmp;
        ASSERT_TRUE(ReadTextFile(device.folder() + L"\\" + c.written, bmp));
        EXPECT_EQ(bmp.substr(kBmpHeaderBytes), std::string(frame.begin(), frame.end()));
    }
}

const FolderCase kFolders[] = {
    {"Plain", "Frames", L"Frames\\frame-000001.bmp"},
    {"NestedWithForwardSlashes", "out/frames/", L"out\\frames\\frame-000001.bmp"},
    {"ParentFolder", "..\\escape", nullptr},
    {"ParentInsideThePath", "frames\\..\\..\\escape", nullptr},
    {"DriveAndRoot", "C:\\escape", nullptr},
    {"DriveRelative", "C:escape", nullptr},
    {"Rooted", "\\escape", nullptr},
    {"RootedWithSlash", "/escape", nullptr},
    {"NetworkShare", "\\\\server\\share", nullptr},
    {"StreamName", "frames:escape", nullptr},
    {"DeviceName", "NUL", nullptr},
    {"DeviceNameWithExtension", "frames\\com1.txt", nullptr},
    {"DeviceNameWithSuperscript", "frames\\LPT\xC2\xB2", nullptr},
    {"PortLikeButNoDevice", "com10", L"com10\\frame-000001.bmp"},
    {"TrailingDot", "frames.", nullptr},
    {"EmptyComponent", "a\\\\b", nullptr},
    {"NotUtf8", "caf\xE9", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Device, FramesFolder, ::testing::ValuesIn(kFolders),
                         test_support::CaseName());

// A folder of the way to an output folder that is a link could lead anywhere, the prefix's
// drives included: it is refused, named in the log, and nothing is written through it.
struct LinkedFolderCase {
    const char* name;
    std::string setting;       // "frames_folder = ..." or "dv_folder = ..."
    const wchar_t* made;       // a folder made below the library's first; null: none
    const wchar_t* linked;     // what is made a link to a folder elsewhere; null: none
    const wchar_t* fileThere;  // what is made a file instead; null: none
    std::string logSays;
};

class LinkedOutputFolder : public ::testing::TestWithParam<LinkedFolderCase> {};

TEST_P(LinkedOutputFolder, IsRefusedAndNamed) {
    const LinkedFolderCase& c = GetParam();
    const std::string ini = kQuietNtsc + c.setting + "\n";
    DirectDevice device("", &ini);
    ASSERT_TRUE(device.loaded());
    TempDir elsewhere("elsewhere");
    const std::wstring at = device.folder() + L"\\";
    if (c.made) {
        ASSERT_TRUE(CreateDirectoryW((at + c.made).c_str(), nullptr));
    }
    if (c.linked) {
        ASSERT_TRUE(test_support::MakeSymbolicLink(elsewhere.path(), at + c.linked));
    }
    if (c.fileThere) {
        ASSERT_TRUE(WriteTextFile(at + c.fileThere, "a file in the way"));
    }
    device.Start();
    EXPECT_EQ(device.ShowImage(TestFrame(device_api::kNtscLines).data()),
              fwsim::kOutputFolderUnusable);
    EXPECT_TRUE(DeviceLogMentions(device.folder(), c.logSays)) << c.logSays;
    std::vector<std::wstring> outside;
    ListFiles(elsewhere.path(), L"", outside);
    EXPECT_TRUE(outside.empty()) << test_support::Narrow(outside.front());
}

const LinkedFolderCase kLinkedFolders[] = {
    {"FramesFolderIsALink", "frames_folder = Frames", nullptr, L"Frames", nullptr,
     "frames folder Frames could not be used: Frames is a link (a reparse point) and is not "
     "followed"},
    {"AFolderOnTheWayIsALink", "frames_folder = out\\frames", nullptr, L"out", nullptr,
     "frames folder out\\frames could not be used: out is a link"},
    {"TheLastFolderIsALink", "frames_folder = out\\frames", L"out", L"out\\frames", nullptr,
     "could not be used: out\\frames is a link"},
    {"DvFolderIsALink", "dv_folder = Streams", nullptr, L"Streams", nullptr,
     "DV folder Streams could not be used: Streams is a link"},
    {"AFileOnTheWay", "dv_folder = out\\streams", nullptr, nullptr, L"out",
     "DV folder out\\streams could not be used: out is a file, not a folder"},
};

INSTANTIATE_TEST_SUITE_P(Device, LinkedOutputFolder, ::testing::ValuesIn(kLinkedFolders),
                         test_support::CaseName());

TEST(FramesFolderNumbers, GoOnAfterTheHighestThere) {
    test_support::ExpectNumbersGoOnAfterTheHighest(kQuietNtsc + "frames_folder = Frames\n",
                                                   L"Frames", {L"frame-000041.bmp", L"frame-7.bmp"},
                                                   {L"frame-000042.bmp", L"frame-000043.bmp"});
}

// A device that never wrote the byte reads the frame with the line count the caller assumed.
TEST(FramesFolderLines, FollowTheStandardTheCallerWasLeftWith) {
    const std::string ini = kQuietPal + "frames_folder = Frames\n";
    DirectDevice device("standard-untouched", &ini);
    ASSERT_TRUE(device.loaded());
    device.Start();
    std::vector<uint8_t> frame = TestFrame(device_api::kNtscLines);
    EXPECT_EQ(device.ShowImage(frame.data()), fwsim::kOk);
    BmpFile bmp;
    ASSERT_TRUE(ReadTextFile(device.folder() + L"\\Frames\\frame-000001.bmp", bmp.bytes));
    EXPECT_EQ(bmp.Field(22, 4), uint32_t(device_api::kNtscLines));
}

// Numbers go on past any count of digits, and a folder holding the last number there can be
// takes no more frames: nothing there is ever overwritten.
struct NumberingCase {
    const char* name;
    std::vector<const wchar_t*> present;  // files in the frames folder before the frame
    const wchar_t* written;               // null: none
    std::string logSays;
};

class FramesFolderNumbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(FramesFolderNumbering, NeverWrapsOrOverwrites) {
    const NumberingCase& c = GetParam();
    const std::string ini = kQuietNtsc + "frames_folder = Frames\n";
    DirectDevice device("", &ini);
    ASSERT_TRUE(device.loaded());
    const std::wstring frames = device.folder() + L"\\Frames";
    ASSERT_TRUE(CreateDirectoryW(frames.c_str(), nullptr));
    for (const wchar_t* name : c.present) ASSERT_TRUE(WriteTextFile(frames + L"\\" + name, "kept"));
    device.Start();
    std::vector<uint8_t> frame = TestFrame(device_api::kNtscLines);
    const int32_t status = device.ShowImage(frame.data());

    std::vector<std::wstring> files;
    ListFiles(frames, L"", files);
    std::vector<std::wstring> expected(c.present.begin(), c.present.end());
    if (c.written != nullptr) expected.push_back(c.written);
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    for (const wchar_t* name : c.present) {
        std::string kept;
        ASSERT_TRUE(ReadTextFile(frames + L"\\" + name, kept));
        EXPECT_EQ(kept, "kept");
    }
    EXPECT_EQ(status, c.written != nullptr ? fwsim::kOk : fwsim::kCannotMake) << Hex(status);
    EXPECT_TRUE(DeviceLogMentions(device.folder(), c.logSays)) << c.logSays;
}

const NumberingCase kNumberings[] = {
    {"ElevenDigits",
     {L"frame-99999999999.bmp", L"frame-000001.bmp"},
     L"frame-100000000000.bmp",
     "Frames\\frame-100000000000.bmp"},
    {"CapitalLetters", {L"FRAME-000050.BMP"}, L"frame-000051.bmp", "Frames\\frame-000051.bmp"},
    {"NamesThatAreNoFrames",
     {L"frame-12x.bmp", L"frame-.bmp", L"frame-000099.bmp.txt", L"my frame-000077.bmp"},
     L"frame-000001.bmp",
     "Frames\\frame-000001.bmp"},
    {"TheLastNumber",
     {L"frame-999999999999999999.bmp"},
     nullptr,
     "no BMP file was written in Frames: no number is left after frame-999999999999999999.bmp"},
    {"BeyondTheLastNumber",
     {L"frame-123456789012345678901234567890.bmp", L"frame-000003.bmp"},
     nullptr,
     "no number is left after frame-123456789012345678901234567890.bmp"},
};

INSTANTIATE_TEST_SUITE_P(Device, FramesFolderNumbering, ::testing::ValuesIn(kNumberings),
                         test_support::CaseName());

// ---- A full disk --------------------------------------------------------------------------------

// tests/win32/with_full_disk.sh runs this program with VP_FULL_DISK naming a folder whose
// subfolder Full is a 64 KB file system of its own, where it can make one.
std::wstring FullDiskFolder() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"VP_FULL_DISK", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

struct FullDiskCase {
    const char* name;
    std::string outputs;  // FireWire.ini lines sending frames to Full
    std::string logSays;
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// The disk takes part of the file before it is full: the frame fails as ERROR_DISK_FULL, the
// log names the file and the reason, and nothing is left on the disk.
TEST_P(FullDisk, FailsTheFrameAsDiskFullAndLeavesNothing) {
    const FullDiskCase& c = GetParam();
    const std::wstring folder = FullDiskFolder();
    if (folder.empty())
        GTEST_SKIP() << "no full disk to write to: tests/win32/with_full_disk.sh mounts one, "
                        "which needs root";
    DeleteFileW((folder + L"\\" + kDeviceLog).c_str());
    const std::string ini = kQuietNtsc + c.outputs;
    DirectDevice device("", &ini, folder);
    ASSERT_TRUE(device.loaded());
    device.Start();
    std::vector<uint8_t> frame = TestFrame(device_api::kNtscLines);
    const int32_t status = device.ShowImage(frame.data());
    EXPECT_EQ(status, fwsim::kDiskFull) << Hex(status);
    EXPECT_EQ(HostCode(status), 112);
    EXPECT_TRUE(DeviceLogMentions(device.folder(), c.logSays)) << c.logSays;
    EXPECT_TRUE(DeviceLogMentions(device.folder(), "(error 112)"));
    EXPECT_TRUE(DeviceLogMentions(device.folder(), "HRESULT_FROM_WIN32(ERROR_DISK_FULL)"));
    std::vector<std::wstring> left;
    ListFiles(folder + L"\\Full", L"", left);
    EXPECT_TRUE(left.empty()) << test_support::Narrow(left.front());
}

const FullDiskCase kFullDisks[] = {
    {"Bmp", "frames_folder = Full\n", "no BMP file was written in Full: ~frame-"},
    {"DvStream", "dv_folder = Full\n", "no DV stream was written in Full: ~frame-"},
};

INSTANTIATE_TEST_SUITE_P(Device, FullDisk, ::testing::ValuesIn(kFullDisks),
                         test_support::CaseName());

}  // namespace
