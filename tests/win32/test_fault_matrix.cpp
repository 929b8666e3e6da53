// The fault matrix: every call the module makes to a host service, to PLUGIN.dll and to the
// device library in a normal run of each command and of the about box is made to fail on its
// own, in a fresh host. Each run must end with the result code of the failing step, leave
// nothing live but the state blocks, and the next command of the same process must succeed
// once the fault is lifted. Missing device functions and unusable service shapes are run too.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/win32/step_runner.h"
#include "tests/win32/support/step_codes.h"

namespace {

using namespace step_codes;

using reliability::kSendToDevice;
using reliability::kVideoPreview;
using reliability::Leftovers;
using reliability::LiveBeyondStateBlocks;
using reliability::RunSteps;
using reliability::StepCall;
using reliability::StepRun;
using test_support::HostCode;
using test_support::TestBench;

// Codes the faults carry: distinct from every code the module or host would give on their own.
constexpr int32_t kInjectedCode = -4242;
constexpr int32_t kInjectedStatus = static_cast<int32_t>(0x800700AAu);  // ERROR_BUSY

// ---- Counts for the closing line -----------------------------------------------------------

struct Counts {
    int injected = 0;
    int survived = 0;
    std::map<std::string, int> byKind;
};

Counts& Tally() {
    static Counts counts;
    return counts;
}

class PrintCounts : public ::testing::Environment {
public:
    void TearDown() override {
        const Counts& counts = Tally();
        std::printf("fault matrix: %d faults injected, %d survived", counts.injected,
                    counts.survived);
        for (const auto& kind : counts.byKind)
            std::printf("; %s %d", kind.first.c_str(), kind.second);
        std::printf("\n");
    }
};

const ::testing::Environment* const kPrintCounts =
    ::testing::AddGlobalTestEnvironment(new PrintCounts);

void Count(const std::string& kind, bool survived) {
    ++Tally().injected;
    ++Tally().byKind[kind];
    if (survived) ++Tally().survived;
}

// ---- What a failing call must end in --------------------------------------------------------

// How a command ends: at `selector` with `result`.
struct Ending {
    int16_t selector;
    int16_t result;
};

// How a faulted command ends: at `selector` with `result`, or (`completes`) as the normal run
// does.
struct Expected {
    bool completes = false;
    int16_t selector = 0;
    int16_t result = 0;
    Leftovers leftovers;
};

Expected Completes(Leftovers leftovers = {}) { return {true, kFinish, 0, leftovers}; }
Expected EndsAt(int16_t selector, int16_t result) { return {false, selector, result, {}}; }

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The result codes of the host services and of the entry points, for one failing host call.
Expected ForHostCall(const StepCall& call) {
    const std::string& op = call.operation;
    // The state block cannot be made or locked.
    if (op == "handle.new" || op == "handle.lock") return EndsAt(call.selector, -108);
    // The dialog support cannot be set up.
    if (op == "plugin.InitializePIExpressDialogs")
        return EndsAt(call.selector, host_api::kResultMissingService);
    // A buffer that gives no address is memory the host does not have.
    if (op == "buffer.lock") return EndsAt(call.selector, host_api::kResultOutOfMemory);
    // Codes of suites, descriptors and buffers pass on as they are.
    if (op == "basic.acquire" || op == "registry.get" || op == "registry.register" ||
        op == "buffer.allocate" || StartsWith(op, "descriptor.make") ||
        StartsWith(op, "descriptor.put") || StartsWith(op, "descriptor.get"))
        return EndsAt(call.selector, int16_t(kInjectedCode));
    // The host refused to take these back; the module asked, and goes on.
    if (op == "basic.release") return Completes({1, 0});
    if (op == "descriptor.free") return Completes({0, 1});
    // Results the module does not examine: string look-ups, the pixel aspect property, the
    // reads, and operations that give nothing back.
    return Completes();
}

// For one failing device call.
Expected ForDeviceCall(const StepCall& call) {
    if (call.operation == device_api::kIsGraphActiveName) return Completes();  // initialises
    // No device: Prepare succeeds with deviceReady 0, and the device refuses to run at Start.
    if (call.operation == device_api::kInitializeName)
        return EndsAt(kStart, HostCode(probe_device::kNotConnected));
    return EndsAt(call.selector, HostCode(kInjectedStatus));
}

// ---- The normal runs the matrix is built from -----------------------------------------------

enum class DocumentKind { kRgbWithTransparency, kIndexed, kGray16, kRgb48 };

stand_in::Document MakeDocument(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::kIndexed:
            return reliability::Indexed(40, 30);
        case DocumentKind::kGray16:
            return reliability::Gray(50, 40, 16);
        case DocumentKind::kRgb48:
            return reliability::PlainRgb(30, 20, 16);
        default:
            return reliability::RgbWithTransparency(64, 48);
    }
}

struct Scenario {
    const char* name;
    const char* entryPoint;
    bool about;
    bool later;  // after a first command in the same process: the state block and the
                 // device's output graph are there already, and settings are stored
    DocumentKind document;
    bool ntsc;
    const char* variant = reliability::kProbeDevice;  // the device library
    bool confirm = true;                              // OK in the preview dialog, else Cancel
    Ending normal = {kFinish, 0};                     // how the command ends without a fault
};

const char* const kWithoutDevice = test_support::kNoDevice;

const Scenario kScenarios[] = {
    {"SendFirst", kSendToDevice, false, false, DocumentKind::kRgbWithTransparency, true},
    {"SendLaterPal", kSendToDevice, false, true, DocumentKind::kRgbWithTransparency, false},
    {"SendIndexedLater", kSendToDevice, false, true, DocumentKind::kIndexed, true},
    {"PreviewFirst", kVideoPreview, false, false, DocumentKind::kRgbWithTransparency, true},
    {"PreviewLaterGray16", kVideoPreview, false, true, DocumentKind::kGray16, true},
    {"PreviewLaterRgb48Pal", kVideoPreview, false, true, DocumentKind::kRgb48, false},
    {"About",
     kVideoPreview,
     true,
     false,
     DocumentKind::kRgbWithTransparency,
     true,
     reliability::kProbeDevice,
     true,
     {kAbout, 0}},
    // The no-device message, then the device's failure to run.
    {"SendWithoutDevice",
     kSendToDevice,
     false,
     false,
     DocumentKind::kRgbWithTransparency,
     true,
     kWithoutDevice,
     true,
     {kStart, kNoLibrary}},
    // The dialog with OK disabled, cancelled, then the device's failure to run.
    {"PreviewWithoutDevice",
     kVideoPreview,
     false,
     true,
     DocumentKind::kGray16,
     true,
     kWithoutDevice,
     true,
     {kStart, kNoLibrary}},
    // Cancel: the device runs, nothing is sent, and Continue ends the command.
    {"PreviewCancelled",
     kVideoPreview,
     false,
     true,
     DocumentKind::kRgbWithTransparency,
     false,
     reliability::kProbeDevice,
     false,
     {kContinue, kContinueEnds}},
};

// A call of the normal run, as a fault can name it again: its operation, its detail when it
// has one, and its place among the calls the fault would match.
struct Site {
    StepCall call;
    int nth = 1;
    std::string Describe() const {
        return std::string(call.device ? "device " : "") + call.operation +
               (call.detail.empty() ? "" : " [" + call.detail + "]") + " #" + std::to_string(nth) +
               " at selector " + std::to_string(call.selector);
    }
};

std::vector<Site> SitesOf(const StepRun& run) {
    std::vector<Site> sites;
    for (size_t i = 0; i < run.calls.size(); ++i) {
        const StepCall& call = run.calls[i];
        Site site{call, 0};
        for (size_t j = 0; j <= i; ++j) {
            const StepCall& earlier = run.calls[j];
            const bool matches =
                earlier.device == call.device && earlier.operation == call.operation &&
                (call.device || call.detail.empty() || earlier.detail == call.detail);
            if (matches) ++site.nth;
        }
        sites.push_back(site);
    }
    return sites;
}

class FaultMatrix : public ::testing::TestWithParam<Scenario> {
protected:
    StepRun Run(TestBench& rig) {
        const Scenario& s = GetParam();
        return RunSteps(rig, s.entryPoint, document_, s.about);
    }

    TestBench MakeRig() const {
        const Scenario& s = GetParam();
        return TestBench(reliability::RigOptions(s.variant, s.ntsc, {}, s.confirm));
    }

    // A rig as the scenario has it just before its command.
    void Prime(TestBench& rig) {
        if (!GetParam().later) return;
        const StepRun first = Run(rig);
        ASSERT_TRUE(NormalEnd(first)) << "the first command ends with " << first.result;
    }

    bool NormalEnd(const StepRun& run) const {
        return run.result == GetParam().normal.result &&
               run.lastSelector == GetParam().normal.selector;
    }

    bool EndsAsExpected(const StepRun& run, const Expected& expected) const {
        if (expected.completes) return NormalEnd(run);
        return run.result == expected.result && run.lastSelector == expected.selector;
    }

    void Arm(TestBench& rig, const Site& site) {
        if (site.call.device) {
            const bool answers = site.call.operation == device_api::kIsGraphActiveName;
            rig.probe->FailCall(site.call.operation, site.nth, answers ? 0 : kInjectedStatus);
            return;
        }
        stand_in::CallFault fault;
        fault.operation = site.call.operation;
        fault.detail = site.call.detail;
        fault.nth = site.nth;
        fault.code = kInjectedCode;
        rig.host.AddCallFault(fault);
    }

    static void Lift(TestBench& rig) {
        rig.host.ClearFaults();
        if (rig.probe) rig.probe->ClearFaults();
    }

    stand_in::Document document_ = MakeDocument(GetParam().document);
};

TEST_P(FaultMatrix, EveryCallFailingAloneEndsInItsCodeAndLeavesNothingLive) {
    const Scenario& s = GetParam();
    std::vector<Site> sites;
    {
        TestBench rig = MakeRig();
        Prime(rig);
        const StepRun normal = Run(rig);
        ASSERT_TRUE(NormalEnd(normal))
            << "result " << normal.result << " at selector " << normal.lastSelector;
        ASSERT_EQ(LiveBeyondStateBlocks(normal.after), "");
        sites = SitesOf(normal);
    }
    std::printf("%s: %zu calls in the normal run\n", s.name, sites.size());
    ASSERT_FALSE(sites.empty());
    for (const Site& site : sites) {
        SCOPED_TRACE(site.Describe());
        const Expected expected =
            site.call.device ? ForDeviceCall(site.call) : ForHostCall(site.call);
        TestBench rig = MakeRig();
        Prime(rig);
        Arm(rig, site);
        const StepRun faulted = Run(rig);
        const bool ended = EndsAsExpected(faulted, expected);
        const Ending wanted =
            expected.completes ? s.normal : Ending{expected.selector, expected.result};
        EXPECT_TRUE(ended) << "result " << faulted.result << " at selector " << faulted.lastSelector
                           << "; expected " << wanted.result << " at selector " << wanted.selector;
        const std::string live = LiveBeyondStateBlocks(faulted.after, expected.leftovers);
        EXPECT_EQ(live, "");
        Lift(rig);
        const StepRun next = Run(rig);
        const bool recovered = NormalEnd(next);
        EXPECT_TRUE(recovered) << "next command: result " << next.result << " at selector "
                               << next.lastSelector;
        const std::string liveAfterNext = LiveBeyondStateBlocks(next.after, expected.leftovers);
        EXPECT_EQ(liveAfterNext, "");
        Count(site.call.device ? "device calls" : "host calls",
              ended && live.empty() && recovered && liveAfterNext.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultMatrix, ::testing::ValuesIn(kScenarios),
                         test_support::CaseName());

// ---- Device functions that are not there ---------------------------------------------------

struct MissingDevice {
    const char* name;
    const char* variant;  // a probe device built without one function, or no library at all
    const char* entryPoint;
    Ending first;  // the first command, when the device's output graph is not yet set up
    Ending next;   // the next one, which finds the graph the first set up
};

const int16_t kNotConnected = HostCode(probe_device::kNotConnected);

const MissingDevice kMissingDevices[] = {
    {"NoLibrarySend",
     test_support::kNoDevice,
     kSendToDevice,
     {kStart, kNoLibrary},
     {kStart, kNoLibrary}},
    {"NoLibraryPreview",
     test_support::kNoDevice,
     kVideoPreview,
     {kStart, kNoLibrary},
     {kStart, kNoLibrary}},
    {"NoIsGraphActive", "probe-no-IsGraphActive", kSendToDevice, {kFinish, 0}, {kFinish, 0}},
    // Without an initialisation the device never runs.
    {"NoInitializeSend",
     "probe-no-Initialize",
     kSendToDevice,
     {kStart, kNotConnected},
     {kStart, kNotConnected}},
    {"NoInitializePreview",
     "probe-no-Initialize",
     kVideoPreview,
     {kStart, kNotConnected},
     {kStart, kNotConnected}},
    // The pause after the first initialisation fails Prepare; the next command finds the
    // graph set up and fails to run it.
    {"NoChangeStateSend",
     "probe-no-ChangeState",
     kSendToDevice,
     {kPrepare, kNoLibrary},
     {kStart, kNoLibrary}},
    {"NoChangeStatePreview",
     "probe-no-ChangeState",
     kVideoPreview,
     {kPrepare, kNoLibrary},
     {kStart, kNoLibrary}},
    {"NoShowImageSend",
     "probe-no-ShowImage",
     kSendToDevice,
     {kStart, kNoLibrary},
     {kStart, kNoLibrary}},
    {"NoShowImagePreview",
     "probe-no-ShowImage",
     kVideoPreview,
     {kStart, kNoLibrary},
     {kStart, kNoLibrary}},
    {"NoTerminate", "probe-no-Terminate", kSendToDevice, {kFinish, 0}, {kFinish, 0}},
};

class MissingDeviceFunction : public ::testing::TestWithParam<MissingDevice> {};

// A missing function stays missing in the process (the module never unloads the library), so
// the next command must end in its code too and leave nothing live either.
TEST_P(MissingDeviceFunction, EndsInItsCodeEveryTime) {
    const MissingDevice& c = GetParam();
    TestBench rig(reliability::RigOptions(c.variant));
    const stand_in::Document document = reliability::RgbWithTransparency(32, 24);
    bool survived = true;
    const Ending endings[] = {c.first, c.next};
    for (const Ending& ending : endings) {
        SCOPED_TRACE(&ending == &endings[0] ? "first command" : "next command");
        const StepRun run = RunSteps(rig, c.entryPoint, document);
        EXPECT_EQ(run.result, ending.result);
        EXPECT_EQ(run.lastSelector, ending.selector);
        const std::string live = LiveBeyondStateBlocks(run.after);
        EXPECT_EQ(live, "");
        survived = survived && run.result == ending.result && run.lastSelector == ending.selector &&
                   live.empty();
    }
    Count("missing device functions", survived);
}

INSTANTIATE_TEST_SUITE_P(Device, MissingDeviceFunction, ::testing::ValuesIn(kMissingDevices),
                         test_support::CaseName());

// ---- Services in shapes the module cannot use ----------------------------------------------

struct ShapeCase {
    const char* name;
    const char* service;
    stand_in::ServiceShape shape;
    int missingOperation;
    const char* entryPoint;
    bool completes;  // the module manages without it (its own handles)
    int16_t selector;
    int16_t result;
};

using Shape = stand_in::ServiceShape;
constexpr int16_t kRefused = -1;  // the host's answer to a suite it will not hand out

const ShapeCase kShapes[] = {
    {"NoHandleService", "handle", Shape::kMissing, 0, kSendToDevice, true, kFinish, 0},
    {"OldHandleService", "handle", Shape::kWrongVersion, 0, kVideoPreview, true, kFinish, 0},
    {"HandleWithoutLock", "handle", Shape::kMissingOperation, 5, kSendToDevice, true, kFinish, 0},
    {"NoBufferService", "buffer", Shape::kMissing, 0, kSendToDevice, false, kStart, kOutOfMemory},
    {"OldBufferService", "buffer", Shape::kWrongVersion, 0, kSendToDevice, false, kStart,
     kOutOfMemory},
    {"ShortBufferService", "buffer", Shape::kShortCount, 0, kVideoPreview, false, kStart,
     kOutOfMemory},
    {"BufferWithoutFree", "buffer", Shape::kMissingOperation, 4, kSendToDevice, false, kStart,
     kOutOfMemory},
    {"NoPropertyService", "property", Shape::kMissing, 0, kSendToDevice, false, kStart,
     kMissingService},
    {"NoChannelService", "channel", Shape::kMissing, 0, kSendToDevice, false, kStart,
     kMissingService},
    {"ChannelWithoutRead", "channel", Shape::kMissingOperation, 1, kVideoPreview, false, kStart,
     kMissingService},
    {"NoBasicSuite", "basic", Shape::kMissing, 0, kSendToDevice, false, kPrepare, kMissingService},
    {"OldRegistrySuite", "registry", Shape::kWrongVersion, 0, kSendToDevice, false, kPrepare,
     kRefused},
    {"OldDescriptorSuite", "descriptor", Shape::kWrongVersion, 0, kVideoPreview, false, kPrepare,
     kRefused},
};

class UnusableService : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(UnusableService, EndsInItsCodeAndTheNextCommandWorks) {
    const ShapeCase& c = GetParam();
    TestBench rig(reliability::RigOptions());
    const stand_in::Document document = reliability::RgbWithTransparency(32, 24);
    rig.host.SetServiceFault(c.service, {c.shape, c.missingOperation});
    const StepRun run = RunSteps(rig, c.entryPoint, document);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.lastSelector, c.selector);
    const std::string live = LiveBeyondStateBlocks(run.after);
    EXPECT_EQ(live, "");
    // A shape the module manages without stays: its state block is then one of its own, which
    // a host does not start to know in the middle of a process.
    if (!c.completes) rig.host.ClearFaults();
    const StepRun next = RunSteps(rig, c.entryPoint, document);
    EXPECT_EQ(next.result, 0);
    EXPECT_EQ(next.lastSelector, kFinish);
    Count("service shapes", run.result == c.result && run.lastSelector == c.selector &&
                                live.empty() && next.result == 0 &&
                                LiveBeyondStateBlocks(next.after).empty());
}

INSTANTIATE_TEST_SUITE_P(Host, UnusableService, ::testing::ValuesIn(kShapes),
                         test_support::CaseName());

}  // namespace
