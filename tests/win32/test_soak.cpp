// The soak run: many commands in one host process, alternating both commands, with settings
// chosen at random in the dialog, documents of every mode and many sizes and pixel aspect
// ratios, and device and host faults now and then. After every command nothing may be live
// but the state blocks, and every command without a fault must succeed; at the end the
// process's memory and window-system objects must not have grown since the warm-up. The suite
// runs a short form; scripts/soak.sh runs the long one.
//
// VP_SOAK_COMMANDS sets the number of commands (default 160), VP_SOAK_SEED the random seed.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/win32/step_runner.h"

namespace {

using reliability::LiveBeyondStateBlocks;
using reliability::RunSteps;
using reliability::StepRun;
using test_support::HostCode;
using test_support::TestBench;

constexpr int kDefaultCommands = 160;
constexpr unsigned kDefaultSeed = 20261222;
constexpr int32_t kInjectedStatus = static_cast<int32_t>(0x800700AAu);
// Growth allowed between the end of the warm-up and the end of the run: the C runtime's heap
// keeps some of what it was given back, so a little slack is not a leak; a leak of one frame
// per command would pass it within a few dozen commands.
constexpr int64_t kMostPrivateGrowthBytes = 8 * 1024 * 1024;
constexpr int kMostHandleGrowth = 16;
// Wine fills its font and device-context caches during the first few hundred commands (seen
// here: from about 117 to 127 objects, never more); a dialog that leaked its font would add
// one object per dialog, 40 after the short run's warm-up.
constexpr int kMostGdiGrowth = 16;

int EnvironmentNumber(const char* name, int fallback) {
    char text[32] = {};
    const DWORD length = GetEnvironmentVariableA(name, text, sizeof(text));
    if (length == 0 || length >= sizeof(text)) return fallback;
    return std::atoi(text);
}

// ---- What the platform lets a process measure of itself ------------------------------------

struct ProcessFigures {
    int64_t committedPrivateBytes = 0;
    int64_t workingSetBytes = -1;  // -1: not measurable here
    int gdiObjects = 0;
    int windows = 0;
    int kernelHandles = 0;
};

// PROCESS_MEMORY_COUNTERS, reached through kernel32 so that no import library is needed.
struct MemoryCounters {
    DWORD cb;
    DWORD PageFaultCount;
    SIZE_T PeakWorkingSetSize, WorkingSetSize, QuotaPeakPagedPoolUsage, QuotaPagedPoolUsage,
        QuotaPeakNonPagedPoolUsage, QuotaNonPagedPoolUsage, PagefileUsage, PeakPagefileUsage;
};
using GetMemoryInfoFn = BOOL(WINAPI*)(HANDLE, MemoryCounters*, DWORD);

// Wine answers 0 for the process's private bytes, its GDI and USER counts and its handle
// count, so each figure is also counted the long way, which works on Windows and Wine alike.
int64_t CommittedPrivateBytes() {
    int64_t bytes = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* address = nullptr;
         VirtualQuery(address, &region, sizeof(region)) == sizeof(region);
         address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            bytes += int64_t(region.RegionSize);
        if (region.RegionSize == 0) break;
    }
    return bytes;
}

// A GDI handle is found by its table index alone when its upper half is 0.
constexpr ULONG_PTR kGdiTableSize = 0x10000;
int CountGdiObjects() {
    const int reported = int(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    if (reported > 0) return reported;
    int count = 0;
    for (ULONG_PTR index = 1; index < kGdiTableSize; ++index)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++count;
    return count;
}

BOOL CALLBACK CountChild(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BOOL CALLBACK CountOwnWindow(HWND window, LPARAM count) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId()) return TRUE;
    ++*reinterpret_cast<int*>(count);
    EnumChildWindows(window, CountChild, count);
    return TRUE;
}

// Windows are the USER objects a leaking dialog or message box would leave.
int CountWindows() {
    int count = 0;
    EnumWindows(CountOwnWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Kernel handles are multiples of 4; the probe stops well past the highest a test uses.
constexpr ULONG_PTR kHighestHandleProbed = 0x8000;
int CountKernelHandles() {
    DWORD reported = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &reported) && reported > 0) return int(reported);
    int count = 0;
    DWORD flags = 0;
    for (ULONG_PTR value = 4; value < kHighestHandleProbed; value += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    return count;
}

ProcessFigures MeasureProcess() {
    ProcessFigures figures;
    auto getMemoryInfo = reinterpret_cast<GetMemoryInfoFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "K32GetProcessMemoryInfo")));
    MemoryCounters counters{};
    counters.cb = sizeof(counters);
    if (getMemoryInfo && getMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        figures.workingSetBytes = int64_t(counters.WorkingSetSize);
    figures.committedPrivateBytes = CommittedPrivateBytes();
    figures.gdiObjects = CountGdiObjects();
    figures.windows = CountWindows();
    figures.kernelHandles = CountKernelHandles();
    return figures;
}

void PrintFigures(const char* when, const ProcessFigures& f) {
    std::printf(
        "soak %s: committed private memory %.1f MiB, working set %.1f MiB, GDI objects "
        "%d, windows %d, kernel handles %d\n",
        when, double(f.committedPrivateBytes) / 1048576.0, double(f.workingSetBytes) / 1048576.0,
        f.gdiObjects, f.windows, f.kernelHandles);
}

// ---- Documents of every mode, size and pixel aspect ----------------------------------------

std::vector<stand_in::Document> DocumentPool() {
    std::vector<stand_in::Document> pool = {
        reliability::Gray(1, 1),
        reliability::Gray(333, 250, 16),
        reliability::Gray(720, 480),
        reliability::Indexed(720, 480),
        reliability::Indexed(17, 3),
        reliability::PlainRgb(720, 480),
        reliability::PlainRgb(2, 3000),
        reliability::PlainRgb(3000, 2),
        reliability::PlainRgb(800, 600, 16),
        reliability::RgbWithTransparency(1920, 1080),
        reliability::RgbWithTransparency(640, 360, 16),
        reliability::RgbWithTransparency(1, 1),
    };
    // Square pixels, D1/DV NTSC and PAL, anamorphic, and far outside what a document has.
    const int32_t aspects[] = {65536, 58982, 71381, 78643, 95443, 6554, 655360};
    for (size_t i = 0; i < pool.size(); ++i) pool[i].pixelAspect = aspects[i % 7];
    return pool;
}

// Sets the dialog's controls at random, as a person would, before the driver presses OK.
test_support::ModalAnswerer::Chooser RandomSettings(unsigned seed) {
    auto random = std::make_shared<std::mt19937>(seed);
    return [random](HWND dialog) {
        auto pick = [&](int count) { return int((*random)() % unsigned(count)); };
        auto select = [&](int id, bool notify) {
            HWND box = GetDlgItem(dialog, id);
            const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
            if (count <= 0) return;
            SendMessageW(box, CB_SETCURSEL, WPARAM(pick(int(count))), 0);
            if (notify)
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(box));
        };
        select(IDC_ASPECT_RATIO, true);
        select(IDC_PLACEMENT, false);
        select(IDC_IMAGE_SIZE, true);
        HWND check = GetDlgItem(dialog, IDC_APPLY_PIXEL_ASPECT);
        SendMessageW(check, BM_SETCHECK, pick(2) ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_APPLY_PIXEL_ASPECT, BN_CLICKED),
                     LPARAM(check));
    };
}

// Host operations whose failure the module reports or survives; the refused releases, which
// leave something live on the host's side by the host's own choice, are in the fault matrix.
const char* const kHostOperations[] = {
    "buffer.allocate",    "buffer.lock",       "basic.acquire",
    "registry.get",       "registry.register", "descriptor.putInteger",
    "channel.readPixels", "property.get",      "plugin.PIZGetIndStringPreferred"};

const char* const kDeviceFunctions[] = {device_api::kIsGraphActiveName, device_api::kInitializeName,
                                        device_api::kChangeStateName, device_api::kShowImageName};

TEST(Soak, ManyCommandsLeaveNothingLiveAndTheProcessDoesNotGrow) {
    const int commands = std::max(2, EnvironmentNumber("VP_SOAK_COMMANDS", kDefaultCommands));
    const unsigned seed = unsigned(EnvironmentNumber("VP_SOAK_SEED", int(kDefaultSeed)));
    // Wine's caches settle within the first hundred commands or so.
    const int warmUp = std::max(1, commands < 1000 ? commands / 2 : commands / 10);
    std::printf("soak: %d commands, seed %u, warm-up %d\n", commands, seed, warmUp);

    const std::vector<stand_in::Document> documents = DocumentPool();
    std::mt19937 random(seed);
    TestBench rig(
        reliability::RigOptions(reliability::kProbeDevice, true, RandomSettings(seed + 1)));
    ProcessFigures warm;
    int leaks = 0, failures = 0, faulted = 0, succeeded = 0;
    for (int i = 0; i < commands; ++i) {
        if (i == warmUp) warm = MeasureProcess();
        const char* entryPoint = i % 2 ? reliability::kSendToDevice : reliability::kVideoPreview;
        const stand_in::Document& document = documents[random() % documents.size()];
        bool fault = random() % 8 == 0;
        if (fault) {
            const char* function = kDeviceFunctions[random() % 4];
            const bool answers = function == device_api::kIsGraphActiveName;
            rig.probe->FailCall(function, 1, answers ? 0 : kInjectedStatus);
        }
        if (random() % 12 == 0) {
            stand_in::CallFault hostFault;
            hostFault.operation = kHostOperations[random() % std::size(kHostOperations)];
            hostFault.nth = 1 + int(random() % 2);
            rig.host.AddCallFault(hostFault);
            fault = true;
        }
        if (random() % 16 == 0) rig.probe->Reset(random() % 2 == 0);  // another device
        const StepRun run = RunSteps(rig, entryPoint, document);
        rig.probe->ClearFaults();
        rig.host.ClearFaults();
        const std::string live = LiveBeyondStateBlocks(run.after);
        if (!live.empty()) {
            ++leaks;
            ADD_FAILURE() << "command " << i << " (" << entryPoint << ", " << document.width
                          << " x " << document.height << ") left live: " << live;
        }
        if (fault) {
            ++faulted;
        } else if (run.result != 0 || !run.hostError.empty()) {
            ++failures;
            ADD_FAILURE() << "command " << i << " (" << entryPoint << ", mode " << document.mode
                          << ", " << document.width << " x " << document.height << ") ended with "
                          << run.result << " at selector " << run.lastSelector << " "
                          << run.hostError;
        } else {
            ++succeeded;
        }
    }
    const ProcessFigures end = MeasureProcess();
    PrintFigures("after the warm-up", warm);
    PrintFigures("at the end", end);
    std::printf(
        "soak: %d commands run, %d succeeded, %d with a device or host fault, %d failed, %d "
        "leaks found; dialogs confirmed %d, cancelled %d, message boxes closed %d\n",
        commands, succeeded, faulted, failures, leaks, rig.answerer.dialogsConfirmed(),
        rig.answerer.dialogsCancelled(), rig.answerer.boxesClosed());
    EXPECT_EQ(leaks, 0);
    EXPECT_EQ(failures, 0);
    EXPECT_LE(end.committedPrivateBytes - warm.committedPrivateBytes, kMostPrivateGrowthBytes);
    EXPECT_LE(end.gdiObjects - warm.gdiObjects, kMostGdiGrowth);
    EXPECT_LE(end.windows, warm.windows);
    EXPECT_LE(end.kernelHandles - warm.kernelHandles, kMostHandleGrowth);
}

}  // namespace
