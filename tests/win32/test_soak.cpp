// The soak run: many commands in one host process, alternating both commands, with settings
// chosen at random in the dialog, documents of every mode and many sizes and pixel aspect
// ratios, and device and host faults now and then. After every command nothing may be live
// but the state blocks, and every command without a fault must succeed; at the end the
// process's memory and window-system objects must not have grown since the warm-up. A second
// run repeats a cycle of what a user meets: the dialog answered OK and Cancel, the about box,
// the no-device message of a device that is not attached or has no library, and a device that
// goes away and comes back, each command ending as it must with nothing left live. The suite
// runs a short form; scripts/soak.sh runs the long one.
//
// VP_SOAK_COMMANDS sets the number of commands of each run (default 160, and 32 cycles),
// VP_SOAK_SEED the random seed.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "firewire/library/device_status.h"
#include "tests/win32/step_runner.h"

namespace {

using reliability::LiveBeyondStateBlocks;
using reliability::RunSteps;
using reliability::StepRun;
using test_support::BenchOptions;
using test_support::Dialogs;
using test_support::HostCode;
using test_support::kSendToDevice;
using test_support::kVideoPreview;
using test_support::ModalAnswerer;
using test_support::TestBench;

constexpr int kDefaultCommands = 160;
constexpr unsigned kDefaultSeed = 20261222;
constexpr int32_t kInjectedStatus = static_cast<int32_t>(0x800700AAu);
// Growth allowed between the end of the warm-up and the end of the run: the C runtime's heap
// keeps some of what it was given back, so a little slack is not a leak; a leak of one frame
// per command would pass it within a few dozen commands.
constexpr int64_t kMostPrivateGrowthBytes = 8 * 1024 * 1024;
constexpr int kMostHandleGrowth = 16;
// Wine keeps the device contexts it paints windows with, each with a region, makes another
// whenever a paint finds none free, and never lets one go. How many it comes to depends on the
// timing of the paints: from 2 to between 24 and 41 contexts a run here, most within the first
// twenty commands, then in rare steps for a few hundred more, and more when other programs
// share the machine or the display (up to 18 objects after the warm-up in runs alone, 29 once
// in a full parallel run). The module makes no device context; a dialog that kept one would
// add it and its region every time, 160 objects after the short run's warm-up.
constexpr int kMostPaintingObjectGrowth = 64;
// Every other kind (fonts, bitmaps, brushes, pens, palettes) stays flat after the first
// commands but for Wine's own one-off bitmap now and then; a dialog that leaked its font or a
// box that leaked its icon would add one object per dialog or box.
constexpr int kMostOtherGdiGrowth = 8;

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
    int gdiPaintingObjects = 0;    // device contexts and regions
    int gdiOtherObjects = 0;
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

// A GDI handle is found by its table index alone when its upper half is 0. Where the system
// counts for us, the kinds cannot be told apart, and all count as other objects.
constexpr ULONG_PTR kGdiTableSize = 0x10000;
void CountGdiObjects(ProcessFigures& figures) {
    const int reported = int(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    if (reported > 0) {
        figures.gdiOtherObjects = reported;
        return;
    }
    for (ULONG_PTR index = 1; index < kGdiTableSize; ++index) {
        const DWORD kind = GetObjectType(reinterpret_cast<HGDIOBJ>(index));
        if (kind == OBJ_DC || kind == OBJ_REGION)
            ++figures.gdiPaintingObjects;
        else if (kind != 0)
            ++figures.gdiOtherObjects;
    }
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

ProcessFigures MeasureProcess() {
    ProcessFigures figures;
    auto getMemoryInfo = reinterpret_cast<GetMemoryInfoFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "K32GetProcessMemoryInfo")));
    MemoryCounters counters{};
    counters.cb = sizeof(counters);
    if (getMemoryInfo && getMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        figures.workingSetBytes = int64_t(counters.WorkingSetSize);
    figures.committedPrivateBytes = CommittedPrivateBytes();
    CountGdiObjects(figures);
    figures.windows = CountWindows();
    figures.kernelHandles = test_support::CountKernelHandles();
    return figures;
}

void PrintFigures(const char* when, const ProcessFigures& f) {
    std::printf(
        "soak %s: committed private memory %.1f MiB, working set %.1f MiB, GDI objects "
        "%d (device contexts and regions %d, others %d), windows %d, kernel handles %d\n",
        when, double(f.committedPrivateBytes) / 1048576.0, double(f.workingSetBytes) / 1048576.0,
        f.gdiPaintingObjects + f.gdiOtherObjects, f.gdiPaintingObjects, f.gdiOtherObjects,
        f.windows, f.kernelHandles);
}

// The figures may grow from the warm-up to the end by a little slack only (see the limits).
void ExpectFlat(const ProcessFigures& warm, const ProcessFigures& end) {
    EXPECT_LE(end.committedPrivateBytes - warm.committedPrivateBytes, kMostPrivateGrowthBytes);
    EXPECT_LE(end.gdiPaintingObjects - warm.gdiPaintingObjects, kMostPaintingObjectGrowth);
    EXPECT_LE(end.gdiOtherObjects - warm.gdiOtherObjects, kMostOtherGdiGrowth);
    EXPECT_LE(end.windows, warm.windows);
    EXPECT_LE(end.kernelHandles - warm.kernelHandles, kMostHandleGrowth);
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
ModalAnswerer::Chooser RandomSettings(unsigned seed) {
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
        const char* entryPoint = i % 2 ? kSendToDevice : kVideoPreview;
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
    ExpectFlat(warm, end);
}

// ---- The user's answers, the boxes and a device that comes and goes ------------------------

constexpr int kDefaultCycles = 32;

// Where a command of the cycle goes: the probe device, the simulated device with no device
// attached (FireWire.ini: attached = no), or a plug-ins folder without a device library.
enum class Device { kProbe, kNotAttached, kNoLibrary };

// The host result of a device that is not there: the state change of a graph that was never
// set up fails (VFW_E_NOT_CONNECTED, the same status from both device libraries). A missing
// library is E_FAIL (host_api::kResultDeviceLibraryMissing).
const int16_t kNotConnected = HostCode(probe_device::kNotConnected);

struct CycleStep {
    const char* name;
    Device device;
    const char* entryPoint;
    bool about;
    Dialogs answer;  // how the preview dialog is answered
    // The probe device has left the bus: its graph is gone and it does not initialise.
    bool probeAway;
    int16_t result;
    int16_t lastSelector;
    // What the answerer must have done, and the frames the probe device must have been shown.
    int confirmed, cancelled, boxes, frames;
};

// One cycle. A dialog shows a missing device by disabling OK, so the answerer cancels it even
// when told to confirm.
const CycleStep kCycle[] = {
    {"Video Preview... answered OK", Device::kProbe, kVideoPreview, false, Dialogs::kConfirmed,
     false, host_api::kResultOk, host_api::kSelectorFinish, 1, 0, 0, 1},
    {"Video Preview... answered Cancel", Device::kProbe, kVideoPreview, false, Dialogs::kCancelled,
     false, host_api::kResultContinueEnds, host_api::kSelectorContinue, 0, 1, 0, 0},
    {"the about box", Device::kProbe, kVideoPreview, true, Dialogs::kConfirmed, false,
     host_api::kResultOk, host_api::kSelectorAbout, 0, 0, 1, 0},
    {"Send with no device attached", Device::kNotAttached, kSendToDevice, false,
     Dialogs::kConfirmed, false, kNotConnected, host_api::kSelectorStart, 0, 0, 1, 0},
    {"Video Preview... with no device attached", Device::kNotAttached, kVideoPreview, false,
     Dialogs::kConfirmed, false, kNotConnected, host_api::kSelectorStart, 0, 1, 0, 0},
    {"Send with no device library", Device::kNoLibrary, kSendToDevice, false, Dialogs::kConfirmed,
     false, host_api::kResultDeviceLibraryMissing, host_api::kSelectorStart, 0, 0, 1, 0},
    {"Send when the device has gone", Device::kProbe, kSendToDevice, false, Dialogs::kConfirmed,
     true, kNotConnected, host_api::kSelectorStart, 0, 0, 1, 0},
    {"Video Preview... while the device is gone", Device::kProbe, kVideoPreview, false,
     Dialogs::kConfirmed, true, kNotConnected, host_api::kSelectorStart, 0, 1, 0, 0},
    {"Send when the device is back", Device::kProbe, kSendToDevice, false, Dialogs::kConfirmed,
     false, host_api::kResultOk, host_api::kSelectorFinish, 0, 0, 0, 1},
};

// A bench whose dialogs the run's one answerer answers, with a hidden host window.
BenchOptions CycleBench(const test_support::PluginFolderOptions& device) {
    BenchOptions options(device);
    options.host.showWindow = false;
    options.dialogs = Dialogs::kDrivenByTheTest;
    return options;
}

struct Answers {
    int confirmed, cancelled, boxes;

    Answers operator-(const Answers& earlier) const {
        return {confirmed - earlier.confirmed, cancelled - earlier.cancelled,
                boxes - earlier.boxes};
    }
};

Answers AnswersSoFar(const ModalAnswerer& answerer) {
    return {answerer.dialogsConfirmed(), answerer.dialogsCancelled(), answerer.boxesClosed()};
}

// What went wrong with one command of a cycle; empty when nothing did.
std::string StepFaults(const CycleStep& step, const StepRun& run, const Answers& answered,
                       int frames) {
    std::string faults;
    auto note = [&](bool wrong, const std::string& what) {
        if (wrong) faults += (faults.empty() ? "" : "; ") + what;
    };
    note(run.result != step.result || run.lastSelector != step.lastSelector,
         "ended with " + std::to_string(run.result) + " at selector " +
             std::to_string(run.lastSelector));
    note(!run.hostError.empty(), run.hostError);
    const std::string live = LiveBeyondStateBlocks(run.after);
    note(!live.empty(), "left live: " + live);
    note(answered.confirmed != step.confirmed || answered.cancelled != step.cancelled ||
             answered.boxes != step.boxes,
         "dialogs confirmed " + std::to_string(answered.confirmed) + ", cancelled " +
             std::to_string(answered.cancelled) + ", boxes closed " +
             std::to_string(answered.boxes));
    note(frames != step.frames, std::to_string(frames) + " frames shown");
    return faults;
}

TEST(Soak, DialogAnswersBoxesAndADeviceThatComesAndGoesLeaveNothingLive) {
    const int commands = EnvironmentNumber("VP_SOAK_COMMANDS", 0);
    const int cycles =
        std::max(2, commands > 0 ? commands / int(std::size(kCycle)) : kDefaultCycles);
    // Wine's caches fill during the first cycles; the figures are compared from then on.
    const int warmUp = std::max(1, cycles / 4);
    std::printf("soak cycles: %d cycles of %d commands, warm-up %d\n", cycles,
                int(std::size(kCycle)), warmUp);

    const std::vector<stand_in::Document> documents = DocumentPool();
    ModalAnswerer answerer(Dialogs::kConfirmed, RandomSettings(kDefaultSeed));
    TestBench probe(CycleBench({test_support::kProbeDevice, ""}));
    TestBench notAttached(CycleBench(test_support::DetachedDevice()));
    TestBench noLibrary(CycleBench(test_support::NoDeviceLibrary()));
    ASSERT_TRUE(probe.probe && probe.probe->loaded());
    auto benchOf = [&](Device device) -> TestBench& {
        return device == Device::kProbe         ? probe
               : device == Device::kNotAttached ? notAttached
                                                : noLibrary;
    };

    const ProcessFigures start = MeasureProcess();
    ProcessFigures warm;
    int faulty = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == warmUp) warm = MeasureProcess();
        const stand_in::Document& document = documents[size_t(cycle) % documents.size()];
        for (const CycleStep& step : kCycle) {
            if (step.probeAway) {
                probe.probe->Reset(true);
                probe.probe->FailCall(device_api::kInitializeName, 1, fwsim::kDeviceNotConnected);
            }
            answerer.AnswerFromNowOn(step.answer);
            const Answers before = AnswersSoFar(answerer);
            const int framesBefore = probe.probe->Times().framesShown;
            const StepRun run =
                RunSteps(benchOf(step.device), step.entryPoint, document, step.about);
            probe.probe->ClearFaults();
            const std::string faults = StepFaults(step, run, AnswersSoFar(answerer) - before,
                                                  probe.probe->Times().framesShown - framesBefore);
            if (!faults.empty()) {
                ++faulty;
                ADD_FAILURE() << "cycle " << cycle << ", " << step.name << ": " << faults;
            }
        }
    }
    const ProcessFigures end = MeasureProcess();
    PrintFigures("cycles at the start", start);
    PrintFigures("cycles after the warm-up", warm);
    PrintFigures("cycles at the end", end);
    std::printf(
        "soak cycles: %d cycles, %d commands, %d not as expected; dialogs confirmed %d, "
        "cancelled %d, message boxes closed %d\n",
        cycles, cycles * int(std::size(kCycle)), faulty, answerer.dialogsConfirmed(),
        answerer.dialogsCancelled(), answerer.boxesClosed());
    EXPECT_EQ(faulty, 0);
    ExpectFlat(warm, end);
}

}  // namespace
