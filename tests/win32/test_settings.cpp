// The settings record and its persistence in the host's descriptor registry, through the real
// DLL in the stand-in host: what is stored under which key and kind, what comes back in a
// later host, what odd stored values become, and every failure of the host's suites.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/win32/shell_test.h"
#include "tests/win32/support/step_codes.h"

namespace {

using namespace step_codes;

using shell_test::kDescriptorSuite;
using shell_test::kRegistrySuite;
using shell_test::kSendToDevice;
using shell_test::kSettingsKey;
using shell_test::kVideoPreview;
using shell_test::StoredText;
using stand_in::CallFault;
using stand_in::Host;
using test_support::BooleanItem;
using test_support::IntegerItem;
using test_support::PreferencesWithItems;
using test_support::TestBench;
using test_support::WithPreferences;

constexpr int16_t kItemMissing = -1701;  // the stand-in host's codes for a get that fails
// The item exists but with another kind. A "devt" stored as an integer gives this code, while an
// "asrt" that was not stored at all gives kItemMissing.
constexpr int16_t kWrongKind = -1703;

// The five fields, in the order of the record's stored part.
struct Values {
    // Rows such as {1, 2, 0, false, false} initialise by position, so placement comes before
    // imageSize here: this row means placement 2 and image size 0. Reordering the fields would
    // silently change the meaning of every table below.
    int32_t outputMode;
    int32_t placement;
    int32_t imageSize;
    bool aspectRatio;
    bool applyPixelAspect;
};

// StoredText takes the image size before the placement, the reverse of the order in Values, so the
// two are swapped here. Values{1, 2, 0, false, false} is passed on as 1, 0, 2, false, false.
// PreferencesWith below makes the same swap and must stay in step with this one.
std::string Text(const Values& v) {
    return StoredText(v.outputMode, v.imageSize, v.placement, v.aspectRatio, v.applyPixelAspect);
}

// The pixel aspect flag is the one default that is not zero or false, so a record that was merely
// zeroed would not compare equal to this.
const Values kDefaults{0, 0, 0, false, true};

// ---- The preferences file the host reads at start ----------------------------------------

std::string PreferencesWith(const Values& v) {
    return test_support::PreferencesWith(v.outputMode, v.imageSize, v.placement, v.aspectRatio,
                                         v.applyPixelAspect);
}

// A bench whose host reads and writes a preferences file of the test's own.
struct StoredBench {
    explicit StoredBench(const test_support::PluginFolderOptions& device,
                         const std::string& preferences = "") {
        file = test_support::SeededPreferencesFile(dir, preferences);
        Open(device);
    }
    // Ends the host, which writes the file, and starts another one on the same file.
    void Restart(const test_support::PluginFolderOptions& device) {
        // The old host must be gone before the new one is built. Assigning a new bench over the
        // old one would construct the second host first, and it would read the file before the
        // first had written it. References taken from *bench before this call dangle afterwards.
        bench.reset();
        Open(device);
    }

    // The order of these members matters. They are destroyed in reverse, so the bench goes first
    // and its host can still write the preferences file while the directory exists.
    test_support::TempDir dir;
    std::wstring file;
    std::unique_ptr<TestBench> bench;

private:
    void Open(const test_support::PluginFolderOptions& device) {
        bench = std::make_unique<TestBench>(
            test_support::WithHostOptions(device, WithPreferences(file)));
    }
};

void ExpectSuitesGivenBack(const Host& host) {
    // This looks at the host's own count of what is outstanding, so it catches a suite or
    // descriptor that is still held whatever the call log says. It is used after failed steps as
    // well as successful ones.
    stand_in::Accounting left = host.accounting();
    EXPECT_EQ(left.acquiredSuites, 0);
    EXPECT_EQ(left.liveDescriptors, 0);
}

// Filter for the host's call log. It picks out the suite calls, so that a whole sequence can be
// compared in order, including calls that should not have been there.
const std::vector<std::string> kSuiteCalls = {"basic.", "registry.", "descriptor."};

const std::string kAcquireRegistry = std::string("basic.acquire ") + kRegistrySuite;
const std::string kAcquireDescriptors = std::string("basic.acquire ") + kDescriptorSuite;
const std::string kReleaseRegistry = std::string("basic.release ") + kRegistrySuite;
const std::string kReleaseDescriptors = std::string("basic.release ") + kDescriptorSuite;
const std::string kGet = std::string("registry.get ") + kSettingsKey;
const std::string kRegister = std::string("registry.register ") + kSettingsKey;
const char kFree[] = "descriptor.free";
const char kMake[] = "descriptor.make";

std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& next) {
    // The first list is taken by value and extended, so the shared constants passed in stay
    // unchanged and calls can be nested to build longer sequences.
    first.insert(first.end(), next.begin(), next.end());
    return first;
}

// The order is part of the expectation: output mode, image size, placement, aspect ratio, pixel
// aspect. The failure tables index into this list and into kPutItems, so index 2 means "asrt" in
// both.
const std::vector<std::string> kReadItems = {
    "descriptor.getInteger frty", "descriptor.getInteger scop", "descriptor.getInteger asrt",
    "descriptor.getBoolean devt", "descriptor.getBoolean dpar"};
const std::vector<std::string> kPutItems = {
    "descriptor.putInteger frty", "descriptor.putInteger scop", "descriptor.putInteger asrt",
    "descriptor.putBoolean devt", "descriptor.putBoolean dpar"};
// The descriptor is freed first because that call goes through the descriptor suite, which must
// still be held. The suites are then released in the order they were acquired. This constant and
// the tables below are built at start-up from constants above them, so those have to stay defined
// earlier in the file.
const std::vector<std::string> kReleaseAll = {kFree, kReleaseRegistry, kReleaseDescriptors};

// The first `count` items.
std::vector<std::string> First(const std::vector<std::string>& items, size_t count) {
    // The count must not exceed the size of the list, as nothing checks it. The largest one used
    // is 5, from a failing index of 4 in a list of five items.
    return std::vector<std::string>(items.begin(), items.begin() + count);
}

// ---- What is stored ----------------------------------------------------------------------

struct FirstUseCase {
    const char* name;
    test_support::PluginFolderOptions device;
    int32_t outputMode;  // as the device reports it
};

class FirstUse : public ::testing::TestWithParam<FirstUseCase> {};

TEST_P(FirstUse, StoresTheDefaultsWithWhatTheDeviceReported) {
    const FirstUseCase& c = GetParam();
    StoredBench stored(c.device);
    TestBench& bench = *stored.bench;
    ASSERT_TRUE(bench.module);
    EXPECT_EQ(bench.Call(kSendToDevice, kPrepare), kOk);
    // Nothing has been stored yet, so the get yields no descriptor and no free is expected between
    // the get and the releases. Prepare still succeeds: a record that was never stored is not an
    // error, unlike the RegistryGetFails row below, which has the same calls but reports a code.
    EXPECT_EQ(bench.Calls(kSuiteCalls),
              (std::vector<std::string>{kAcquireRegistry, kAcquireDescriptors, kGet,
                                        kReleaseRegistry, kReleaseDescriptors}));
    EXPECT_EQ(bench.Call(kSendToDevice, host_api::kSelectorStart), kOk);
    EXPECT_EQ(bench.Call(kSendToDevice, kFinish), kOk);
    // Only the output mode depends on the device. The PAL row expects 1, 0, 0, false, true, which
    // is the defaults with the first value replaced.
    EXPECT_EQ(bench.StoredSettings(), StoredText(c.outputMode, 0, 0, false, true));
    ExpectSuitesGivenBack(bench.host);
}

INSTANTIATE_TEST_SUITE_P(Table, FirstUse,
                         ::testing::Values(FirstUseCase{"Ntsc", test_support::NtscDevice(), 0},
                                           FirstUseCase{"Pal", test_support::PalDevice(), 1}),
                         test_support::CaseName());

TEST(Store, PutsTheFiveItemsInOrderRegistersThenReleases) {
    StoredBench stored(test_support::NtscDevice());
    TestBench& bench = *stored.bench;
    ASSERT_TRUE(bench.module);
    ASSERT_EQ(bench.Call(kVideoPreview, kPrepare), kOk);
    // Prepare acquires and releases the same suites, so its calls are dropped here to leave
    // Finish's sequence alone in the log.
    bench.host.ClearCalls();
    EXPECT_EQ(bench.Call(kVideoPreview, kFinish), kOk);
    EXPECT_EQ(bench.Calls(kSuiteCalls),
              Then(Then({kAcquireRegistry, kAcquireDescriptors, kMake}, kPutItems),
                   Then({kRegister}, kReleaseAll)));
    ExpectSuitesGivenBack(bench.host);
}

// A record that never saw a Prepare (a Finish on its own) stores determinate defaults.
TEST(Store, FreshRecordWithoutPrepareStoresTheDefaults) {
    StoredBench stored(test_support::NoDeviceLibrary());
    TestBench& bench = *stored.bench;
    ASSERT_TRUE(bench.module);
    // The missing library is reported by Finish, but only after the record was stored, which is
    // why the next check still finds the defaults.
    EXPECT_EQ(bench.Call(kVideoPreview, kFinish), kNoLibrary);
    EXPECT_EQ(bench.StoredSettings(), Text(kDefaults));
}

// Without a device nothing overwrites outputMode, so Prepare loads and Finish stores exactly
// what was there (Finish then fails at Pause, after storing). Values differ per row so that
// swapped keys or kinds show: "asrt" is placement, "scop" image size, "devt" aspect ratio.
void LoadAndStoreAgain(TestBench& bench, const Values& v) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller carries
    // on with its next step.
    ASSERT_TRUE(bench.module);
    EXPECT_EQ(bench.StoredSettings(), Text(v)) << "read from the preferences file";
    bench.host.ClearCalls();
    EXPECT_EQ(bench.Call(kVideoPreview, kPrepare), kOk);
    // The filter matches both getInteger and getBoolean, so this also shows that each item is read
    // once, in order and with the right kind.
    EXPECT_EQ(bench.Calls({"descriptor.get"}), kReadItems);
    // What the Finish registers then comes from the record alone.
    bench.host.ResetRegistry();
    EXPECT_EQ(bench.Call(kVideoPreview, kFinish), kNoLibrary);
    EXPECT_EQ(bench.StoredSettings(), Text(v));
    ExpectSuitesGivenBack(bench.host);
}

class RoundTrip : public ::testing::TestWithParam<Values> {};

TEST_P(RoundTrip, GivesBackTheFiveFieldsInALaterHost) {
    const Values& v = GetParam();
    StoredBench stored(test_support::NoDeviceLibrary(), PreferencesWith(v));
    // The bench is dereferenced anew for each call because Restart replaces it. Both passes expect
    // the same values, so a field that was altered or swapped on the way through the file shows up
    // in the second.
    LoadAndStoreAgain(*stored.bench, v);
    // The first host writes what its module stored; the second starts from that file.
    stored.Restart(test_support::NoDeviceLibrary());
    LoadAndStoreAgain(*stored.bench, v);
}

INSTANTIATE_TEST_SUITE_P(Table, RoundTrip,
                         ::testing::Values(Values{1, 2, 0, false, false},
                                           Values{0, 3, 1, false, true},
                                           Values{1, 1, 1, true, false},
                                           Values{0, 0, 1, true, true}));

// Each host of this test runs in a process of its own: gtest starts this program again for
// each statement of EXPECT_EXIT, and runs the test body up to it again, so everything the two
// processes share lies in fixed files and each statement makes its own.
struct TwoProcessFiles {
    TwoProcessFiles() {
        // The paths depend on nothing but the temporary folder, so the parent and both child
        // processes arrive at the same ones. A directory that already exists is fine, which is why
        // the result of creating it is ignored. GetTempPathW returns a path ending in a backslash,
        // so the folder name can be appended directly.
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"vp-settings-two-processes";
        CreateDirectoryW(folder.c_str(), nullptr);
        preferences = folder + L"\\preferences.json";
        report = folder + L"\\stored.txt";
    }
    // The files go first because RemoveDirectoryW only removes an empty directory. The test calls
    // this once at its end, after both child processes have finished with the files.
    void Remove() const {
        DeleteFileW(preferences.c_str());
        DeleteFileW(report.c_str());
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring folder;
    std::wstring preferences;
    std::wstring report;  // what the second process's module stored
};

// A device that answers overwrites the seeded outputMode; the host writes the file as it ends.
[[noreturn]] void SendInFirstProcess(const TwoProcessFiles& files, const Values& seeded) {
    // A report left by an earlier run is removed, so that the parent cannot mistake it for the
    // result of this one.
    DeleteFileW(files.report.c_str());
    bool sent = test_support::WriteTextFile(files.preferences, PreferencesWith(seeded));
    {
        // The inner block ends the host before ExitProcess, which does not unwind the stack.
        // Without it the bench would never be destroyed and the preferences file would keep the
        // seeded values.
        TestBench bench(test_support::WithHostOptions(test_support::PalDevice(),
                                                      WithPreferences(files.preferences)));
        sent = sent && bench.module && bench.Run(kSendToDevice).result == kOk;
    }
    ExitProcess(sent ? 0 : 1);
}

// Without a device nothing overwrites outputMode, so what Finish stores is what Prepare loaded.
[[noreturn]] void LoadAndStoreInSecondProcess(const TwoProcessFiles& files) {
    // This text stays in place if the module fails to load. It then reaches the report, and the
    // comparison in the parent shows the reason instead of just a missing file.
    std::string stored = "the module did not load";
    {
        TestBench bench(test_support::WithHostOptions(test_support::NoDeviceLibrary(),
                                                      WithPreferences(files.preferences)));
        if (bench.module) {
            bench.Call(kVideoPreview, kPrepare);
            // The values the host read from the file are discarded here, so whatever is stored
            // afterwards can only come from the record that Prepare filled.
            bench.host.ResetRegistry();
            bench.Call(kVideoPreview, kFinish);
            stored = bench.StoredSettings();
        }
    }
    ExitProcess(test_support::WriteTextFile(files.report, stored) ? 0 : 1);
}

TEST(RoundTrip, GivesBackTheFiveFieldsInASecondHostProcess) {
    // The seeded output mode is 0 and the first process has a PAL device, which reports 1. Finding
    // 1 in the report therefore proves that the second process loaded what the first one stored
    // and not the seed; the other four fields must arrive unchanged.
    const Values seeded{0, 1, 1, true, false};
    Values expected = seeded;
    expected.outputMode = 1;
    const TwoProcessFiles files;
    // The expected exit code 0 is how the child reports that seeding, loading and sending all
    // worked. The two statements must stay in this order, as the second process reads the file the
    // first one leaves behind.
    EXPECT_EXIT(SendInFirstProcess(files, seeded), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(LoadAndStoreInSecondProcess(files), ::testing::ExitedWithCode(0), "");
    std::string stored;
    EXPECT_TRUE(test_support::ReadTextFile(files.report, stored));
    EXPECT_EQ(stored, Text(expected));
    files.Remove();
}

struct DeviceCase {
    const char* name;
    test_support::PluginFolderOptions device;
    Values stored;
    int32_t outputMode;  // stored back
    int16_t finishResult;
};

class DeviceAnswer : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceAnswer, DecidesTheOutputMode) {
    const DeviceCase& c = GetParam();
    StoredBench stored(c.device, PreferencesWith(c.stored));
    TestBench& bench = *stored.bench;
    ASSERT_TRUE(bench.module);
    EXPECT_EQ(bench.Call(kVideoPreview, kPrepare), kOk);
    EXPECT_EQ(bench.Call(kVideoPreview, kFinish), c.finishResult);
    // Only the output mode may differ from what was stored. For NtscOverwritesPal, {1, 2, 1,
    // false, false} becomes {0, 2, 1, false, false}, so a device answer that disturbed another
    // field would fail the comparison.
    Values expected = c.stored;
    expected.outputMode = c.outputMode;
    EXPECT_EQ(bench.StoredSettings(), Text(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceAnswer,
    ::testing::Values(
        DeviceCase{
            "NtscOverwritesPal", test_support::NtscDevice(), {1, 2, 1, false, false}, 0, kOk},
        DeviceCase{"PalOverwritesNtsc", test_support::PalDevice(), {0, 1, 0, true, true}, 1, kOk},
        DeviceCase{"NoDeviceKeepsPal",
                   test_support::NoDeviceLibrary(),
                   {1, 0, 0, false, true},
                   1,
                   kNoLibrary}),
    test_support::CaseName());

// A cancelled (or not shown) dialog ends the command through Continue: nothing is stored.
TEST(Store, NothingAfterTheDialogWasNotConfirmed) {
    const Values seeded{1, 2, 1, false, false};
    StoredBench stored(test_support::PalDevice(), PreferencesWith(seeded));
    TestBench& bench = *stored.bench;
    ASSERT_TRUE(bench.module);
    stand_in::CommandOutcome outcome = bench.Run(kVideoPreview);
    EXPECT_TRUE(outcome.cancelled);
    // The PAL device reports 1, the same output mode as the seed, so storing the record again
    // could leave identical text. The call log is what tells "not stored" from "stored with the
    // same values".
    EXPECT_FALSE(bench.Called("registry.register"));
    EXPECT_EQ(bench.StoredSettings(), Text(seeded));
}

// ---- Odd stored values -----------------------------------------------------------------

struct OddCase {
    const char* name;
    std::vector<std::string> items;
    // The values expected in the record after Prepare, seen through what Finish stores back. They
    // follow the field order of Values, whereas the items list "scop" before "asrt".
    Values loaded;
};

class OddValues : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddValues, LoadAsWhatTheGeometryMakesOfThem) {
    const OddCase& c = GetParam();
    StoredBench stored(test_support::NoDeviceLibrary(), PreferencesWithItems(c.items));
    TestBench& bench = *stored.bench;
    ASSERT_TRUE(bench.module);
    // Odd values are corrected, not refused, so Prepare succeeds. With no device to overwrite the
    // output mode, its correction is visible as well.
    EXPECT_EQ(bench.Call(kVideoPreview, kPrepare), kOk);
    EXPECT_EQ(bench.Call(kVideoPreview, kFinish), kNoLibrary);
    EXPECT_EQ(bench.StoredSettings(), Text(c.loaded));
}

// An out-of-range placement falls back according to the aspect ratio. With "devt" false, both 9
// and -1 become 3; with "devt" true, both 2 and -1 become 0. The image size becomes 1 for 7 as
// well as for -3, and a negative output mode becomes 1.
const OddCase kOddCases[] = {
    {"NegativeOutputModeIsPal",
     {IntegerItem("frty", -1), IntegerItem("scop", 0), IntegerItem("asrt", 0),
      BooleanItem("devt", false), BooleanItem("dpar", true)},
     {1, 0, 0, false, true}},
    {"LargeImageSizeScalesToFit",
     {IntegerItem("frty", 0), IntegerItem("scop", 7), IntegerItem("asrt", 1),
      BooleanItem("devt", false), BooleanItem("dpar", false)},
     {0, 1, 1, false, false}},
    {"StandardPlacementPastTheList",
     {IntegerItem("frty", 0), IntegerItem("scop", 0), IntegerItem("asrt", 9),
      BooleanItem("devt", false), BooleanItem("dpar", true)},
     {0, 3, 0, false, true}},
    {"StandardPlacementMinusOne",
     {IntegerItem("frty", 0), IntegerItem("scop", 1), IntegerItem("asrt", -1),
      BooleanItem("devt", false), BooleanItem("dpar", true)},
     {0, 3, 1, false, true}},
    {"WidescreenPlacementTwo",
     {IntegerItem("frty", 1), IntegerItem("scop", 0), IntegerItem("asrt", 2),
      BooleanItem("devt", true), BooleanItem("dpar", true)},
     {1, 0, 0, true, true}},
    {"WidescreenPlacementMinusOne",
     {IntegerItem("frty", 0), IntegerItem("scop", -3), IntegerItem("asrt", -1),
      BooleanItem("devt", true), BooleanItem("dpar", false)},
     {0, 0, 1, true, false}},
};

INSTANTIATE_TEST_SUITE_P(Table, OddValues, ::testing::ValuesIn(kOddCases),
                         test_support::CaseName());

// ---- Failures ------------------------------------------------------------------------------

using Faults = std::function<void(Host&)>;

Faults FailCall(const std::string& operation, const std::string& detail, int32_t code = -1) {
    // The strings are captured by copy because the fault is applied long after the table row was
    // built. With the default code of -1 the tables expect the host's own code for the operation:
    // -1701 for an item get, -108 for a make or put.
    return [=](Host& host) {
        CallFault fault;
        fault.operation = operation;
        fault.detail = detail;
        fault.code = code;
        host.AddCallFault(fault);
    };
}

// The host hands the suite out with a null entry at this position.
Faults WithoutOperation(const std::string& service, int position) {
    return [=](Host& host) {
        host.SetServiceFault(
            service, stand_in::ServiceFault{stand_in::ServiceShape::kMissingOperation, position});
    };
}

// Expected when the registry or descriptor suite has a null entry. Both suites are acquired and
// handed back with no get or make between them, so the entries are checked before any work starts.
const std::vector<std::string> kAcquiredAndReleased = {kAcquireRegistry, kAcquireDescriptors,
                                                       kReleaseRegistry, kReleaseDescriptors};

struct FailureCase {
    const char* name;
    std::string preferences;  // what the host starts with
    // Applied once the host is running and the module is loaded, directly before the step under
    // test, so starting up is not affected.
    Faults faults;
    int16_t result;
    std::vector<std::string> suiteCalls;  // of the failing step, in order
};

const Values kSeeded{1, 2, 0, false, false};
const std::string kSeededFile = PreferencesWith(kSeeded);

std::vector<std::string> LoadUntilItem(size_t failing) {
    // The index is zero-based and the failing call is itself logged, hence the + 1.
    // LoadUntilItem(2) expects the two acquisitions, the get, the reads of "frty", "scop" and
    // "asrt", then the free and the two releases.
    return Then(Then({kAcquireRegistry, kAcquireDescriptors, kGet}, First(kReadItems, failing + 1)),
                kReleaseAll);
}

class LoadFailure : public ::testing::TestWithParam<FailureCase> {};

// Prepare reports the code; what was acquired is released, the descriptor freed, and the
// items after the failing one are not read.
TEST_P(LoadFailure, ReportsTheCodeAndGivesEverythingBack) {
    const FailureCase& c = GetParam();
    StoredBench stored(test_support::NtscDevice(), c.preferences);
    TestBench& bench = *stored.bench;
    ASSERT_TRUE(bench.module);
    c.faults(bench.host);
    bench.host.ClearCalls();
    EXPECT_EQ(bench.Call(kVideoPreview, kPrepare), c.result);
    EXPECT_EQ(bench.Calls(kSuiteCalls), c.suiteCalls);
    ExpectSuitesGivenBack(bench.host);
}

// A refused acquisition is logged but has nothing to release, so only suites obtained before it
// are given back: none if the registry suite is refused, the registry suite alone if the
// descriptor suite is.
const FailureCase kLoadFailures[] = {
    {"NoBasicSuite",
     kSeededFile,
     [](Host& host) {
         // The other suites are acquired through the basic suite, so without it no call can be
         // made and the expected list is empty.
         host.SetServiceFault("basic", stand_in::ServiceFault{stand_in::ServiceShape::kMissing});
     },
     host_api::kResultMissingService,
     {}},
    {"RegistrySuiteRefused",
     kSeededFile,
     FailCall("basic.acquire", kRegistrySuite, -1234),
     -1234,
     {kAcquireRegistry}},
    {"DescriptorSuiteRefused",
     kSeededFile,
     FailCall("basic.acquire", kDescriptorSuite, -1235),
     -1235,
     {kAcquireRegistry, kAcquireDescriptors, kReleaseRegistry}},
    // A 32-bit acquisition code whose low 16 bits are 0 is still a failure: a missing service.
    {"RegistrySuiteRefusedWithLowWordZero",
     kSeededFile,
     FailCall("basic.acquire", kRegistrySuite, 0x00010000),
     host_api::kResultMissingService,
     {kAcquireRegistry}},
    {"RegistryGetFails",
     kSeededFile,
     FailCall("registry.get", kSettingsKey, -1236),
     -1236,
     {kAcquireRegistry, kAcquireDescriptors, kGet, kReleaseRegistry, kReleaseDescriptors}},
    {"OutputModeUnreadable", kSeededFile, FailCall("descriptor.getInteger", "frty"), kItemMissing,
     LoadUntilItem(0)},
    {"ImageSizeUnreadable", kSeededFile, FailCall("descriptor.getInteger", "scop", -1237), -1237,
     LoadUntilItem(1)},
    {"PlacementUnreadable", kSeededFile, FailCall("descriptor.getInteger", "asrt"), kItemMissing,
     LoadUntilItem(2)},
    {"AspectRatioUnreadable", kSeededFile, FailCall("descriptor.getBoolean", "devt"), kItemMissing,
     LoadUntilItem(3)},
    {"PixelAspectUnreadable", kSeededFile, FailCall("descriptor.getBoolean", "dpar"), kItemMissing,
     LoadUntilItem(4)},
    {"PlacementNotStored",
     PreferencesWithItems({IntegerItem("frty", 1), IntegerItem("scop", 1),
                           BooleanItem("devt", false), BooleanItem("dpar", true)}),
     [](Host&) {}, kItemMissing, LoadUntilItem(2)},
    {"AspectRatioStoredAsInteger",
     PreferencesWithItems({IntegerItem("frty", 1), IntegerItem("scop", 1), IntegerItem("asrt", 0),
                           IntegerItem("devt", 1), BooleanItem("dpar", true)}),
     [](Host&) {}, kWrongKind, LoadUntilItem(3)},
    // A suite without an operation the load calls is a missing service; nothing is called
    // through a null entry.
    {"BasicSuiteWithoutRelease",
     kSeededFile,
     WithoutOperation("basic", 2),
     host_api::kResultMissingService,
     {}},
    {"RegistryWithoutGet", kSeededFile, WithoutOperation("registry", 3),
     host_api::kResultMissingService, kAcquiredAndReleased},
    {"DescriptorsWithoutFree", kSeededFile, WithoutOperation("descriptor", 2),
     host_api::kResultMissingService, kAcquiredAndReleased},
    {"DescriptorsWithoutGetInteger", kSeededFile, WithoutOperation("descriptor", 23),
     host_api::kResultMissingService, kAcquiredAndReleased},
    {"DescriptorsWithoutGetBoolean", kSeededFile, WithoutOperation("descriptor", 28),
     host_api::kResultMissingService, kAcquiredAndReleased},
};

INSTANTIATE_TEST_SUITE_P(Table, LoadFailure, ::testing::ValuesIn(kLoadFailures),
                         test_support::CaseName());

std::vector<std::string> StoreUntilItem(size_t failing) {
    // Works like LoadUntilItem, with a make in place of the get. The register call is absent
    // because a descriptor with a missing item must not replace what is stored.
    return Then(Then({kAcquireRegistry, kAcquireDescriptors, kMake}, First(kPutItems, failing + 1)),
                kReleaseAll);
}

class StoreFailure : public ::testing::TestWithParam<FailureCase> {};

// Finish reports the code and does not pause the device (which, absent, would have answered
// with its own code); nothing is registered.
TEST_P(StoreFailure, ReportsTheCodeAndRegistersNothing) {
    const FailureCase& c = GetParam();
    StoredBench stored(test_support::NoDeviceLibrary(), c.preferences);
    TestBench& bench = *stored.bench;
    ASSERT_TRUE(bench.module);
    // Prepare has to succeed before the faults go in. It acquires the same suites, so a fault set
    // earlier would stop it and Finish would never be tested.
    ASSERT_EQ(bench.Call(kVideoPreview, kPrepare), kOk);
    c.faults(bench.host);
    bench.host.ClearCalls();
    EXPECT_EQ(bench.Call(kVideoPreview, kFinish), c.result);
    EXPECT_EQ(bench.Calls(kSuiteCalls), c.suiteCalls);
    // In the RegisterFails row the register call does appear in the log, so the registry's content
    // has to be checked separately to show that nothing got in.
    EXPECT_EQ(bench.StoredSettings(), "");
    ExpectSuitesGivenBack(bench.host);
}

// MakeFails expects no free, since no descriptor came into being, while RegisterFails expects one,
// since a failed registration leaves the descriptor with the module. The rows with null entries
// name the operations storing needs (register, make and the two puts), which differ from those of
// loading.
const FailureCase kStoreFailures[] = {
    {"NoBasicSuite",
     "",
     [](Host& host) {
         host.SetServiceFault("basic", stand_in::ServiceFault{stand_in::ServiceShape::kMissing});
     },
     host_api::kResultMissingService,
     {}},
    {"RegistrySuiteRefused",
     "",
     FailCall("basic.acquire", kRegistrySuite, -1234),
     -1234,
     {kAcquireRegistry}},
    {"DescriptorSuiteRefused",
     "",
     FailCall("basic.acquire", kDescriptorSuite, -1235),
     -1235,
     {kAcquireRegistry, kAcquireDescriptors, kReleaseRegistry}},
    {"DescriptorSuiteRefusedWithLowWordZero",
     "",
     FailCall("basic.acquire", kDescriptorSuite, static_cast<int32_t>(0x80000000u)),
     host_api::kResultMissingService,
     {kAcquireRegistry, kAcquireDescriptors, kReleaseRegistry}},
    {"MakeFails",
     "",
     FailCall("descriptor.make", ""),
     -108,
     {kAcquireRegistry, kAcquireDescriptors, kMake, kReleaseRegistry, kReleaseDescriptors}},
    {"OutputModePutFails", "", FailCall("descriptor.putInteger", "frty", -1238), -1238,
     StoreUntilItem(0)},
    {"ImageSizePutFails", "", FailCall("descriptor.putInteger", "scop"), -108, StoreUntilItem(1)},
    {"PlacementPutFails", "", FailCall("descriptor.putInteger", "asrt"), -108, StoreUntilItem(2)},
    {"AspectRatioPutFails", "", FailCall("descriptor.putBoolean", "devt"), -108, StoreUntilItem(3)},
    {"PixelAspectPutFails", "", FailCall("descriptor.putBoolean", "dpar", -1239), -1239,
     StoreUntilItem(4)},
    {"RegisterFails", "", FailCall("registry.register", kSettingsKey, -1240), -1240,
     Then(Then({kAcquireRegistry, kAcquireDescriptors, kMake}, kPutItems),
          Then({kRegister}, kReleaseAll))},
    {"BasicSuiteWithoutRelease",
     "",
     WithoutOperation("basic", 2),
     host_api::kResultMissingService,
     {}},
    {"RegistryWithoutRegister", "", WithoutOperation("registry", 1),
     host_api::kResultMissingService, kAcquiredAndReleased},
    {"DescriptorsWithoutMake", "", WithoutOperation("descriptor", 1),
     host_api::kResultMissingService, kAcquiredAndReleased},
    {"DescriptorsWithoutPutInteger", "", WithoutOperation("descriptor", 10),
     host_api::kResultMissingService, kAcquiredAndReleased},
    {"DescriptorsWithoutPutBoolean", "", WithoutOperation("descriptor", 14),
     host_api::kResultMissingService, kAcquiredAndReleased},
};

INSTANTIATE_TEST_SUITE_P(Table, StoreFailure, ::testing::ValuesIn(kStoreFailures),
                         test_support::CaseName());

// ---- A damaged preferences file ----------------------------------------------------------

bool AnyFileMatches(const std::wstring& pattern) {
    WIN32_FIND_DATAW found;
    // The wildcard may match several files, but one is enough. A failed search returns
    // INVALID_HANDLE_VALUE, which must not be passed to FindClose, and counts as no match.
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

TEST(DamagedPreferences, AreKeptAsideAndTheCommandWorksFromTheDefaults) {
    // The JSON breaks off inside a string, so it cannot be parsed. The host deals with it while
    // starting, which is why the notice and the renamed copy are checked before any command runs.
    StoredBench stored(test_support::NtscDevice(), "{\"format\": \"imagewerk-host-pref");
    TestBench& bench = *stored.bench;
    ASSERT_TRUE(bench.module);
    EXPECT_FALSE(bench.host.notices().empty());
    EXPECT_TRUE(AnyFileMatches(stored.file + L".damaged-*"));
    EXPECT_EQ(bench.Run(kSendToDevice).result, kOk);
    // The NTSC device reports output mode 0, which is also the default, so the full defaults are
    // expected here. With a PAL device the first value would be 1.
    EXPECT_EQ(bench.StoredSettings(), Text(kDefaults));
}

}  // namespace
