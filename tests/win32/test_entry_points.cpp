// The module's front door, through the real DLL in the stand-in host: the exports, every
// selector, the state block kept through the data word, the host faults the shell must turn
// into result codes, and the buffers of the Start step with their release order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/win32/shell_test.h"
#include "tests/win32/support/step_codes.h"

namespace {

using namespace step_codes;

using shell_test::kSendToDevice;
using shell_test::kVideoPreview;
using stand_in::CallFault;
using stand_in::Host;
using stand_in::ServiceFault;
using stand_in::ServiceShape;
using test_support::TestBench;

using Faults = std::function<void(Host&)>;

// A callable that does nothing, for rows without a fault. The tests call the row's faults
// unconditionally, and calling an empty std::function would throw std::bad_function_call.
Faults NoFaults() {
    return [](Host&) {};
}
// Builds the fault but arms it only when the returned function is called with a host. The captures
// are copies, so the static tables can hold these functions from before any host exists. The count
// nth starts at arming: after a Prepare that has already locked its block, FailCall("handle.lock")
// still hits the very next lock.
Faults FailCall(const std::string& operation, int nth = 1, int32_t code = -1) {
    return [=](Host& host) {
        CallFault fault;
        fault.operation = operation;
        fault.nth = nth;
        fault.code = code;
        host.AddCallFault(fault);
    };
}
// missingOperation counts from 1 and matters only with ServiceShape::kMissingOperation; the other
// shapes leave it at 0.
Faults Shape(const std::string& service, ServiceShape shape, int missingOperation = 0) {
    return [=](Host& host) {
        host.SetServiceFault(service, ServiceFault{shape, missingOperation});
    };
}

// What the module may never leave behind after a call, whatever happened in it.
void ExpectNothingLeftOpen(const Host& host) {
    // The state block's handle is left out of these checks because it is meant to outlive the
    // call. Tests that care about it compare heldInDataWords and lockedHandles themselves.
    stand_in::Accounting left = host.accounting();
    EXPECT_EQ(left.liveBuffers, 0);
    EXPECT_EQ(left.lockedBuffers, 0);
    EXPECT_EQ(left.openDialogSupport, 0);
    EXPECT_EQ(left.acquiredSuites, 0);
    EXPECT_EQ(left.liveDescriptors, 0);
}

// ---- The exports -----------------------------------------------------------------------

const IMAGE_NT_HEADERS* NtHeaders(HMODULE module) {
    // A module handle from the loader is the address at which the image is mapped, so the offsets
    // in its headers can be added to it directly. The same holds for the two functions below.
    auto base = reinterpret_cast<const BYTE*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

// Reads the names from the export directory of the loaded image. The set drops order and
// duplicates, so the caller can compare it whole with the expected names.
std::set<std::string> ExportedNames(HMODULE module) {
    auto base = reinterpret_cast<const BYTE*>(module);
    const IMAGE_DATA_DIRECTORY& entry =
        NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> names;
    // Without an export directory the address is 0, and adding it to the base would read the DOS
    // header as an export table. The empty set then fails the caller's comparison.
    if (entry.VirtualAddress == 0) return names;
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    auto nameTable = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    // Each table entry is itself an offset from the image base, leading to a zero-terminated name.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char*>(base + nameTable[i]));
    // A function exported by ordinal alone has a place among the functions but no name, so the set
    // cannot show it. Comparing the two counts brings it to light: two names with three functions
    // would fail here.
    EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames) << "exports without names";
    return names;
}

// Lists the import directory's libraries in table order. Libraries the module loads while running
// do not appear here, which is what lets the caller tell an import from a load on first need.
std::vector<std::string> ImportedLibraries(HMODULE module) {
    auto base = reinterpret_cast<const BYTE*>(module);
    const IMAGE_DATA_DIRECTORY& entry =
        NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> libraries;
    auto import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
    // The table has no count; it ends with a descriptor whose Name is 0. The directory's address
    // is tested first because, when it is 0, the pointer rests on the image's own header and must
    // not be read as a descriptor.
    for (; entry.VirtualAddress != 0 && import->Name != 0; ++import) {
        std::string name = reinterpret_cast<const char*>(base + import->Name);
        // Windows ignores case in library names, so they are lowered before the lowercase
        // comparisons. The cast keeps tolower defined for characters that a signed char holds as
        // negative.
        for (char& c : name) c = char(tolower(static_cast<unsigned char>(c)));
        libraries.push_back(name);
    }
    return libraries;
}

TEST(Exports, AreExactlyTheTwoEntryPointsAndNoRuntimeLibraryIsImported) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    HMODULE module = bench.module->instance();
    EXPECT_EQ(ExportedNames(module), (std::set<std::string>{"ENTRYPOINT1", "ENTRYPOINT2"}));
    std::vector<std::string> imports = ImportedLibraries(module);
    // This also proves that the import walk found something: with an empty list the loop below
    // would pass without checking anything.
    EXPECT_NE(std::find(imports.begin(), imports.end(), "plugin.dll"), imports.end());
    for (const std::string& library : imports) {
        // These are searches for part of a name, because the runtime libraries carry suffixes, as
        // in libgcc_s_seh-1.dll.
        EXPECT_EQ(library.find("libwinpthread"), std::string::npos) << library;
        EXPECT_EQ(library.find("libstdc++"), std::string::npos) << library;
        EXPECT_EQ(library.find("libgcc"), std::string::npos) << library;
        EXPECT_EQ(library.find("firewire"), std::string::npos) << "the device library is "
                                                                  "loaded on first need";
    }
}

// The host passes the selector in a 32-bit slot; only its low 16 bits count. 0x10000 is the
// About selector: with no basic suite its dialog support fails, and that failure is the only
// result it writes. Read as 32 bits it would be taken for a step on an export block.
TEST(Exports, ReadOnlyTheSelectorsLow16Bits) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    using WideSelectorEntry = void(HOSTAPI*)(int32_t, void*, intptr_t*, int16_t*);
    for (const char* entryPoint : {kVideoPreview, kSendToDevice}) {
        // The entry point is called through a type with a 32-bit selector so that the upper half
        // can be filled on purpose. Going through void (*)() keeps the change of function type
        // explicit and avoids GCC's warning about mismatched function casts.
        auto entry = reinterpret_cast<WideSelectorEntry>(
            reinterpret_cast<void (*)()>(GetProcAddress(bench.module->instance(), entryPoint)));
        ASSERT_NE(entry, nullptr) << entryPoint;
        // Both pointers are null, so the dialog support has no basic suite to work with. The low
        // half of 0x10000 is 0, the selector under which this block is read.
        host_api::AboutParamBlock about{nullptr, nullptr};
        intptr_t data = 0;
        int16_t result = 0;
        entry(0x10000, &about, &data, &result);
        bool isSendToDevice = std::string(entryPoint) == kSendToDevice;
        // Only Video Preview sets up dialog support for About, so only it can report the missing
        // suite. Send to Device leaves the result at success. Neither may touch the data word,
        // since About makes no state block.
        EXPECT_EQ(result, isSendToDevice ? kOk : kMissingService) << entryPoint;
        EXPECT_EQ(data, 0) << entryPoint;
    }
}

// ---- Selector sequences ------------------------------------------------------------------

struct SequenceCase {
    // One row is a run of selectors sent to one entry point, with a result for each. Effects are
    // judged for the last call only; the earlier calls just bring the module into the state that
    // the row needs.
    const char* name;
    const char* entryPoint;
    std::vector<int16_t> selectors;  // sent one after the other
    std::vector<int16_t> results;    // the result of each
    Faults faults;                   // armed right before the last call
    std::vector<std::string> lastCallMakes;
    std::vector<std::string> lastCallSkips;
    bool blockMade;  // the data word ends up holding a host handle
    // The default lets a row leave the device out; only the row without a device library names its
    // own.
    test_support::PluginFolderOptions device = test_support::NtscDevice();
};

class SelectorSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SelectorSequence, GivesTheResultsAndEffects) {
    const SequenceCase& c = GetParam();
    TestBench bench(c.device);
    ASSERT_TRUE(bench.module);
    // Taken as a baseline, so that handles already held when the test begins do not count as this
    // row's block.
    int heldBefore = bench.host.accounting().heldInDataWords;
    ASSERT_EQ(c.selectors.size(), c.results.size());
    for (size_t i = 0; i < c.selectors.size(); ++i) {
        // For {kPrepare, kStart} this is true at i = 1. Prepare therefore runs without faults, and
        // clearing the record afterwards leaves only the calls made by Start for the checks below.
        if (i + 1 == c.selectors.size()) {
            c.faults(bench.host);
            bench.host.ClearCalls();
        }
        EXPECT_EQ(bench.Call(c.entryPoint, c.selectors[i]), c.results[i])
            << "call " << i + 1 << " (selector " << c.selectors[i] << ")";
    }
    for (const std::string& operation : c.lastCallMakes)
        EXPECT_TRUE(bench.Called(operation)) << operation;
    for (const std::string& operation : c.lastCallSkips)
        EXPECT_FALSE(bench.Called(operation)) << operation;
    // The two checks belong together. A non-zero word alone could also be a block in the module's
    // own memory; the host's count going up by one shows that the word holds a host handle.
    EXPECT_EQ(bench.DataWord(c.entryPoint) != 0, c.blockMade);
    EXPECT_EQ(bench.host.accounting().heldInDataWords - heldBefore, c.blockMade ? 1 : 0);
    EXPECT_EQ(bench.host.accounting().lockedHandles, 0) << "the state block stays locked";
    ExpectNothingLeftOpen(bench.host);
}

// These are the operation names under which the host records the calls. They come as a pair even
// on failure: in DialogSupportFails the first call fails and the second is still expected.
const char kInit[] = "plugin.InitializePIExpressDialogs";
const char kDeinit[] = "plugin.DeinitializePIExpressDialogs";

// The rows show the order of the set-up: make the block, lock it, set up the dialogs, then run the
// step. A new block that cannot be locked is disposed of and leaves the data word at 0, while a
// kept one stays there for later calls. A failure after locking still unlocks the block. Unknown
// selectors pass through the same set-up and succeed without acquiring the basic suite.
const SequenceCase kSequences[] = {
    {"StateBlockCannotBeMade",
     kVideoPreview,
     {kPrepare},
     {kOutOfMemory},
     FailCall("handle.new"),
     {"handle.new"},
     {kInit, kDeinit, "basic.acquire", "handle.unlock"},
     false},
    {"NewStateBlockCannotBeLocked",
     kVideoPreview,
     {kPrepare},
     {kOutOfMemory},
     FailCall("handle.lock"),
     {"handle.new", "handle.dispose"},
     {kInit, "basic.acquire"},
     false},
    {"KeptStateBlockCannotBeLocked",
     kVideoPreview,
     {kPrepare, kStart},
     {kOk, kOutOfMemory},
     FailCall("handle.lock"),
     {"handle.lock"},
     {"handle.new", kInit, "handle.unlock", "buffer.allocate"},
     true},
    {"SendStateBlockCannotBeMade",
     kSendToDevice,
     {kPrepare},
     {kOutOfMemory},
     FailCall("handle.new"),
     {},
     {kInit, "basic.acquire"},
     false},
    {"DialogSupportFails",
     kVideoPreview,
     {kPrepare},
     {kMissingService},
     FailCall(kInit),
     {kDeinit, "handle.unlock"},
     {"basic.acquire", "registry.get"},
     true},
    {"DialogSupportFailsForStart",
     kSendToDevice,
     {kPrepare, kStart},
     {kOk, kMissingService},
     FailCall(kInit),
     {kDeinit, "handle.unlock"},
     {"buffer.allocate"},
     true},
    {"NoBasicSuite",
     kVideoPreview,
     {kPrepare},
     {kMissingService},
     Shape("basic", ServiceShape::kMissing),
     {kInit, kDeinit},
     {"basic.acquire"},
     true},
    {"SelectorFive",
     kVideoPreview,
     {5},
     {kOk},
     NoFaults(),
     {"handle.new", kInit, kDeinit, "handle.unlock"},
     {"basic.acquire", "buffer.allocate"},
     true},
    {"SelectorMinusOne",
     kVideoPreview,
     {-1},
     {kOk},
     NoFaults(),
     {"handle.new", kInit, kDeinit, "handle.unlock"},
     {"basic.acquire", "buffer.allocate"},
     true},
    {"SelectorFiveOnSend",
     kSendToDevice,
     {5},
     {kOk},
     NoFaults(),
     {"handle.new"},
     {"basic.acquire"},
     true},
    {"BlockReusedByLaterCalls",
     kSendToDevice,
     {kPrepare, kStart, kFinish},
     {kOk, kOk, kOk},
     NoFaults(),
     {"handle.lock", "handle.unlock", "registry.register"},
     {"handle.new"},
     true},
    {"ContinueEndsTheCommand",
     kVideoPreview,
     {kPrepare, kContinue},
     {kOk, kContinueEnds},
     NoFaults(),
     {"handle.unlock"},
     {"buffer.allocate", "registry.register"},
     true},
    {"StartWithoutDeviceLibrary",
     kSendToDevice,
     {kPrepare, kStart},
     {kOk, kNoLibrary},
     NoFaults(),
     {"handle.unlock"},
     {"buffer.allocate", "channel.readPixels"},
     true,
     test_support::NoDeviceLibrary()},
    {"NoChannelPortService",
     kSendToDevice,
     {kPrepare, kStart},
     {kOk, kMissingService},
     Shape("channel", ServiceShape::kMissing),
     {},
     {"buffer.allocate"},
     true},
    {"NoReadPixelsOperation",
     kSendToDevice,
     {kPrepare, kStart},
     {kOk, kMissingService},
     Shape("channel", ServiceShape::kMissingOperation, 1),
     {},
     {"buffer.allocate"},
     true},
    {"NoPropertyService",
     kSendToDevice,
     {kPrepare, kStart},
     {kOk, kMissingService},
     Shape("property", ServiceShape::kMissing),
     {},
     {"buffer.allocate"},
     true},
};

INSTANTIATE_TEST_SUITE_P(Table, SelectorSequence, ::testing::ValuesIn(kSequences),
                         test_support::CaseName());

// The About selector makes no state block; "Send Video Preview to Device" has no about box and
// does not even set up the dialog support for it.
struct AboutCase {
    const char* name;
    const char* entryPoint;
    Faults faults;
    int16_t result;
    // Whether the set-up is called, not whether it succeeds: the row in which it fails also holds
    // true.
    bool setsUpDialogSupport;
};

class AboutSelector : public ::testing::TestWithParam<AboutCase> {};

TEST_P(AboutSelector, MakesNoStateBlock) {
    const AboutCase& c = GetParam();
    TestBench bench;
    ASSERT_TRUE(bench.module);
    c.faults(bench.host);
    EXPECT_EQ(bench.host.RunAbout(*bench.module, c.entryPoint), c.result);
    // Both calls are compared with the same flag, so a set-up without its matching tear-down fails
    // the test, also when the set-up itself reported an error.
    EXPECT_EQ(bench.Called(kInit), c.setsUpDialogSupport);
    EXPECT_EQ(bench.Called(kDeinit), c.setsUpDialogSupport);
    EXPECT_FALSE(bench.Called("handle.new"));
    EXPECT_EQ(bench.DataWord(c.entryPoint), 0);
    ExpectNothingLeftOpen(bench.host);
}

const AboutCase kAboutCases[] = {
    {"VideoPreview", kVideoPreview, NoFaults(), kOk, true},
    {"VideoPreviewWithoutDialogSupport", kVideoPreview, FailCall(kInit), kMissingService, true},
    {"SendToDeviceShowsNothing", kSendToDevice, NoFaults(), kOk, false},
};

INSTANTIATE_TEST_SUITE_P(Table, AboutSelector, ::testing::ValuesIn(kAboutCases),
                         test_support::CaseName());

// ---- The Start step's buffers ----------------------------------------------------------

constexpr int kNtscFrameBytes = 720 * 3 * 480;
// 576 lines of 2160 bytes make 1,244,160 bytes, against 1,036,800 for NTSC. StartBufferCalls
// recognises the frame buffer by this exact size, so each test must pass the size of its own
// device.
constexpr int kPalFrameBytes = 720 * 3 * 576;

// One row fixes the full list of buffer calls, so an extra, missing or reordered call fails it.
// Codes such as -42 and -43 are distinctive, which shows that the host's own error reached the
// result unchanged.
struct StartCase {
    const char* name;
    Faults faults;  // armed right before Start
    int16_t result;
    std::vector<std::string> bufferCalls;  // in order
    bool readsDocument;
    bool sendsFrame;  // the frame reached the device, so the rectangle is empty
};

class StartBuffers : public ::testing::TestWithParam<StartCase> {};

// The buffer calls of the Start step. Allocations are named by what they are for: the first is
// the planar buffer, the frame buffer has the frame's size, any other is the reading's own.
std::vector<std::string> StartBufferCalls(const TestBench& bench, int frameBytes) {
    std::vector<std::string> calls;
    for (const stand_in::CallRecord& call : bench.host.calls()) {
        if (call.operation == "buffer.allocate") {
            // The label is looked up in the list built so far, so it is given once, to the first
            // allocation, whatever its size. Later allocations are told apart by size.
            bool first = std::find(calls.begin(), calls.end(), "allocate planar") == calls.end();
            calls.push_back(first                                  ? "allocate planar"
                            : std::stoi(call.detail) == frameBytes ? "allocate frame"
                                                                   : "allocate other");
        } else if (call.operation.compare(0, 7, "buffer.") == 0) {
            // Lock records carry a detail and so become "buffer.lock 0"; unlock and free carry
            // none and stay bare. The expected lists are written in the same form.
            calls.push_back(call.detail.empty() ? call.operation
                                                : call.operation + " " + call.detail);
        }
    }
    return calls;
}

TEST_P(StartBuffers, ReleasesWhatItTookInOrder) {
    const StartCase& c = GetParam();
    TestBench bench(test_support::NtscDevice());
    ASSERT_TRUE(bench.module);
    // Start needs the block and settings that Prepare makes. The faults are armed after it, so
    // that their count begins with the calls of Start.
    ASSERT_EQ(bench.Call(kSendToDevice, kPrepare), kOk);
    c.faults(bench.host);
    bench.host.ClearCalls();
    EXPECT_EQ(bench.Call(kSendToDevice, kStart), c.result);
    EXPECT_EQ(StartBufferCalls(bench, kNtscFrameBytes), c.bufferCalls);
    EXPECT_EQ(bench.Called("channel.readPixels"), c.readsDocument);
    const host_api::RequestRect& rect = bench.host.paramBlock().requested;
    // An empty rectangle tells the host that nothing is left to request. It must appear only when
    // the frame was sent; after a failure the request has to stand.
    bool emptied = rect.top == 0 && rect.left == 0 && rect.bottom == 0 && rect.right == 0;
    EXPECT_EQ(emptied, c.sendsFrame);
    ExpectNothingLeftOpen(bench.host);
}

const char kAllocatePlanar[] = "allocate planar";
const char kAllocateFrame[] = "allocate frame";
const char kLock[] = "buffer.lock 0";
const char kUnlock[] = "buffer.unlock";
const char kFree[] = "buffer.free";

// The planar buffer is allocated and locked first, then the document is read, and only then is the
// frame buffer allocated; hence a failed frame allocation still reads the document. Allocation
// errors pass through, while a lock without an address becomes out of memory. When the frame lock
// fails, one unlock and two frees remain, which fits the planar buffer being released first. A
// service lacking any of its five operations is refused before the first buffer call.
const StartCase kStartCases[] = {
    {"SendsTheFrame",
     NoFaults(),
     kOk,
     {kAllocatePlanar, kLock, kAllocateFrame, kLock, kUnlock, kFree, kUnlock, kFree},
     true,
     true},
    {"PlanarAllocationFails",
     FailCall("buffer.allocate", 1, -42),
     -42,
     {kAllocatePlanar},
     false,
     false},
    {"FrameAllocationFails",
     FailCall("buffer.allocate", 2, -43),
     -43,
     {kAllocatePlanar, kLock, kAllocateFrame, kUnlock, kFree},
     true,
     false},
    {"PlanarLockGivesNoAddress",
     FailCall("buffer.lock", 1),
     kOutOfMemory,
     {kAllocatePlanar, kLock, kFree},
     false,
     false},
    {"FrameLockGivesNoAddress",
     FailCall("buffer.lock", 2),
     kOutOfMemory,
     {kAllocatePlanar, kLock, kAllocateFrame, kLock, kUnlock, kFree, kFree},
     true,
     false},
    {"NoBufferService", Shape("buffer", ServiceShape::kMissing), kOutOfMemory, {}, false, false},
    {"BufferServiceOfAnotherVersion",
     Shape("buffer", ServiceShape::kWrongVersion),
     kOutOfMemory,
     {},
     false,
     false},
    {"BufferServiceCountsTooFew",
     Shape("buffer", ServiceShape::kShortCount),
     kOutOfMemory,
     {},
     false,
     false},
    {"BufferServiceWithoutAllocate",
     Shape("buffer", ServiceShape::kMissingOperation, 1),
     kOutOfMemory,
     {},
     false,
     false},
    {"BufferServiceWithoutLock",
     Shape("buffer", ServiceShape::kMissingOperation, 2),
     kOutOfMemory,
     {},
     false,
     false},
    {"BufferServiceWithoutUnlock",
     Shape("buffer", ServiceShape::kMissingOperation, 3),
     kOutOfMemory,
     {},
     false,
     false},
    {"BufferServiceWithoutFree",
     Shape("buffer", ServiceShape::kMissingOperation, 4),
     kOutOfMemory,
     {},
     false,
     false},
    {"BufferServiceWithoutFifth",
     Shape("buffer", ServiceShape::kMissingOperation, 5),
     kOutOfMemory,
     {},
     false,
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, StartBuffers, ::testing::ValuesIn(kStartCases),
                         test_support::CaseName());

// The call list equals the NTSC one, so the size carries the test: "allocate frame" appears only
// for an allocation of exactly 1,244,160 bytes, and any other size would be listed as "allocate
// other".
TEST(StartBuffers, PalFrameHas576Lines) {
    TestBench bench(test_support::PalDevice());
    ASSERT_TRUE(bench.module);
    ASSERT_EQ(bench.Call(kSendToDevice, kPrepare), kOk);
    bench.host.ClearCalls();
    EXPECT_EQ(bench.Call(kSendToDevice, kStart), kOk);
    EXPECT_EQ(StartBufferCalls(bench, kPalFrameBytes),
              (std::vector<std::string>{kAllocatePlanar, kLock, kAllocateFrame, kLock, kUnlock,
                                        kFree, kUnlock, kFree}));
    ExpectNothingLeftOpen(bench.host);
}

// What the reading leaves in the host result does not stop the step: the frame is composed
// and offered to the device all the same, and the reading's code is what the host gets.
TEST(StartBuffers, AReadingFailureStillComposesTheFrame) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    // Reading this indexed document takes a buffer of its own, which the default document does not
    // in the cases above. The pixel values run from 0 to 63 + 47 = 110, so the mask never cuts one
    // off.
    bench.document = stand_in::MakeDocument(host_api::kModeIndexed, 64, 48, 1,
                                            [](int, int x, int y) { return (x + y) & 0xFF; });
    ASSERT_EQ(bench.Call(kSendToDevice, kPrepare), kOk);
    // The second allocation is now the reading's own buffer, and the frame buffer is the third.
    // The fault therefore strikes the reading and leaves the frame's allocation alone.
    FailCall("buffer.allocate", 2, -44)(bench.host);
    bench.host.ClearCalls();
    EXPECT_EQ(bench.Call(kSendToDevice, kStart), -44);
    // The failed allocation is neither locked nor freed: the list holds two locks, two unlocks and
    // two frees, for the planar and frame buffers.
    EXPECT_EQ(StartBufferCalls(bench, kNtscFrameBytes),
              (std::vector<std::string>{kAllocatePlanar, kLock, "allocate other", kAllocateFrame,
                                        kLock, kUnlock, kFree, kUnlock, kFree}));
    EXPECT_NE(bench.host.paramBlock().requested.bottom, 0) << "the rectangle stays as it was";
    ExpectNothingLeftOpen(bench.host);
}

// ---- The state block ---------------------------------------------------------------------

// Made once, by the first call, then locked (flag 1) for each call and unlocked at its end;
// never disposed of, so a second command finds it again.
TEST(StateBlock, IsLockedForEachCallAndUnlockedAtItsEnd) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    std::vector<std::string> threeCalls;
    // A successful command sends Prepare, Start and Finish, so it locks and unlocks three times.
    // The list holds six entries, and a dispose anywhere would show up as a seventh.
    for (int call = 0; call < 3; ++call)
        threeCalls.insert(threeCalls.end(), {"handle.lock 1", "handle.unlock"});
    for (int command = 1; command <= 2; ++command) {
        bench.host.ClearCalls();
        EXPECT_EQ(bench.Run(kSendToDevice).result, kOk);
        std::vector<std::string> calls = bench.Calls({"handle."});
        // The eleven characters are "handle.new" and the space before its detail, which is not
        // checked. This entry is removed below so that both commands can be compared with the same
        // list.
        bool made = !calls.empty() && calls.front().compare(0, 11, "handle.new ") == 0;
        EXPECT_EQ(made, command == 1) << "command " << command;
        if (made) calls.erase(calls.begin());
        EXPECT_EQ(calls, threeCalls) << "command " << command;
    }
}

// ---- The module's own handles ----------------------------------------------------------

struct HandleServiceCase {
    // Each row changes the handle service in one way and says whose memory should hold the state
    // block as a result.
    const char* name;
    ServiceFault shape;
    bool hostMakesTheBlock;  // the service counts as usable for every handle operation
};

class UnusableHandleService : public ::testing::TestWithParam<HandleServiceCase> {};

// Two whole commands: the first makes the block, the second finds it in the data word.
TEST_P(UnusableHandleService, KeepsTheStateBlockInTheModulesOwnMemory) {
    const HandleServiceCase& c = GetParam();
    TestBench bench;
    ASSERT_TRUE(bench.module);
    int heldBefore = bench.host.accounting().heldInDataWords;
    // The fault stays armed through both commands. The second must therefore find the block made
    // under the same service and reach it without the host's help where the service is not usable.
    bench.host.SetServiceFault("handle", c.shape);
    for (int command = 1; command <= 2; ++command) {
        bench.host.ClearCalls();
        stand_in::CommandOutcome outcome = bench.Run(kSendToDevice);
        EXPECT_EQ(outcome.result, kOk) << "command " << command;
        EXPECT_EQ(outcome.selectors, (std::vector<int16_t>{kPrepare, kStart, kFinish}));
        // Only the first command may make a block, and through the host only if the service is
        // usable. A second handle.new would mean that the kept block was lost.
        EXPECT_EQ(bench.Called("handle.new"), c.hostMakesTheBlock && command == 1);
        ExpectNothingLeftOpen(bench.host);
    }
    // The word is non-zero in both outcomes, since the block is kept either way. The count on the
    // next line tells which kind it is: a block in the module's own memory adds nothing to the
    // host's handles.
    EXPECT_NE(bench.DataWord(kSendToDevice), 0);
    EXPECT_EQ(bench.host.accounting().heldInDataWords - heldBefore, c.hostMakesTheBlock ? 1 : 0);
}

// Operations are numbered from 1. Missing any one of the six turns the whole service down, so
// making, locking and unlocking never mix the host's operations with the module's own. The command
// succeeds in each row; only the owner of the memory changes.
const HandleServiceCase kHandleServices[] = {
    {"Missing", {ServiceShape::kMissing, 0}, false},
    {"OtherVersion", {ServiceShape::kWrongVersion, 0}, false},
    {"WithoutNew", {ServiceShape::kMissingOperation, 1}, false},
    {"WithoutDispose", {ServiceShape::kMissingOperation, 2}, false},
    {"WithoutThird", {ServiceShape::kMissingOperation, 3}, false},
    {"WithoutFourth", {ServiceShape::kMissingOperation, 4}, false},
    // The count is not looked at.
    {"CountsTooFew", {ServiceShape::kShortCount, 0}, true},
    // A service that cannot lock or unlock is not used at all: no host handle is ever locked
    // by the module's own lock, or left locked for want of an unlock.
    {"WithoutLock", {ServiceShape::kMissingOperation, 5}, false},
    {"WithoutUnlock", {ServiceShape::kMissingOperation, 6}, false},
};

INSTANTIATE_TEST_SUITE_P(Table, UnusableHandleService, ::testing::ValuesIn(kHandleServices),
                         test_support::CaseName());

// ---- Commands --------------------------------------------------------------------------

TEST(Commands, SendToDeviceSendsAndEndsWithFinish) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    stand_in::CommandOutcome outcome = bench.Run(kSendToDevice);
    EXPECT_EQ(outcome.result, kOk);
    EXPECT_EQ(outcome.selectors, (std::vector<int16_t>{kPrepare, kStart, kFinish}));
    // The emptied rectangle is what leads the host to Finish instead of Continue, and Finish is
    // the step that stores the settings in the registry.
    EXPECT_EQ(outcome.requestedAfterStart.bottom, 0);
    EXPECT_EQ(outcome.requestedAfterStart.right, 0);
    EXPECT_TRUE(bench.Called("registry.register"));
    EXPECT_EQ(bench.answerer.dialogsCancelled(), 0) << "it never shows the preview dialog";
    EXPECT_EQ(bench.answerer.boxesClosed(), 0);
    ExpectNothingLeftOpen(bench.host);
}

// Without a device the user is told so, and the device is still started: its failure is the
// command's result, and nothing is read or sent.
TEST(Commands, SendToDeviceWithoutDeviceTellsTheUserAndStillStartsTheDevice) {
    TestBench bench(test_support::NoDeviceLibrary());
    ASSERT_TRUE(bench.module);
    stand_in::CommandOutcome outcome = bench.Run(kSendToDevice);
    EXPECT_EQ(outcome.result, kNoLibrary);
    // Start fails, so the host sends no Finish. The rectangle keeps the document's height, because
    // it is emptied only once a frame has been sent.
    EXPECT_EQ(outcome.selectors, (std::vector<int16_t>{kPrepare, kStart}));
    EXPECT_EQ(bench.answerer.boxesClosed(), 1);
    EXPECT_EQ(bench.answerer.dialogsCancelled(), 0);
    EXPECT_FALSE(bench.Called("buffer.allocate"));
    EXPECT_EQ(outcome.requestedAfterStart.bottom, bench.document.height);
    ExpectNothingLeftOpen(bench.host);
}

// "Video Preview..." shows its dialog; cancelled (or not shown), it sends nothing, leaves the
// rectangle for the host's Continue, which then ends the command.
void ExpectVideoPreviewAsksFirst(TestBench& bench) {
    // The record is cleared and the dialogs are counted as a difference, so the helper also works
    // on a bench that has already run other calls. The number of message boxes is compared with 0
    // outright, so callers must not have caused one before.
    bench.host.ClearCalls();
    int cancelledBefore = bench.answerer.dialogsCancelled();
    stand_in::CommandOutcome outcome = bench.Run(kVideoPreview);
    EXPECT_EQ(bench.answerer.dialogsCancelled() - cancelledBefore, 1) << "the dialog was shown";
    EXPECT_TRUE(outcome.cancelled);
    // The rectangle still covers the document after Start, so the host goes on to Continue. That
    // step ends the command with a code other than success, so no Finish follows and no settings
    // are stored.
    EXPECT_EQ(outcome.selectors, (std::vector<int16_t>{kPrepare, kStart, kContinue}));
    EXPECT_EQ(outcome.requestedAfterStart.bottom, bench.document.height);
    EXPECT_EQ(outcome.requestedAfterStart.right, bench.document.width);
    EXPECT_FALSE(bench.Called("buffer.allocate"));
    EXPECT_FALSE(bench.Called("registry.register"));
    EXPECT_EQ(bench.answerer.boxesClosed(), 0);
    ExpectNothingLeftOpen(bench.host);
}

TEST(Commands, VideoPreviewAsksBeforeSending) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    ExpectVideoPreviewAsksFirst(bench);
}

TEST(Commands, VideoPreviewAsksAfterSendToDeviceWasAskedForItsAboutBox) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    // Both entry points live in the same loaded module. An About call on the one that sends
    // without asking must leave nothing behind that makes Video Preview skip its dialog.
    EXPECT_EQ(bench.host.RunAbout(*bench.module, kSendToDevice), kOk);
    ExpectVideoPreviewAsksFirst(bench);
}

TEST(Commands, VideoPreviewAsksAfterSendToDeviceHadNoStateBlock) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    // Here Send to Device fails before it has a state block, an early way out of the call. The
    // fault is cleared afterwards so that Video Preview can make its own block and reach the
    // dialog.
    FailCall("handle.new")(bench.host);
    EXPECT_EQ(bench.Call(kSendToDevice, kPrepare), kOutOfMemory);
    bench.host.ClearFaults();
    ExpectVideoPreviewAsksFirst(bench);
}

TEST(Commands, SendToDeviceStillSendsAfterVideoPreview) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    // The reverse order: a preview that was shown and cancelled must not make the next Send to
    // Device ask, or hold its frame back.
    ExpectVideoPreviewAsksFirst(bench);
    stand_in::CommandOutcome outcome = bench.Run(kSendToDevice);
    EXPECT_EQ(outcome.result, kOk);
    EXPECT_EQ(outcome.requestedAfterStart.bottom, 0);
}

TEST(Commands, ContinueEmptiesTheRequestedRectangle) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    ASSERT_EQ(bench.Call(kVideoPreview, kPrepare), kOk);
    ASSERT_EQ(bench.Call(kVideoPreview, kStart), kOk);
    // Four different non-zero values, set after Start, so each zero below must have been written
    // by Continue.
    bench.host.paramBlock().requested = host_api::RequestRect{3, 4, 30, 40};
    EXPECT_EQ(bench.Call(kVideoPreview, kContinue), kContinueEnds);
    const host_api::RequestRect& rect = bench.host.paramBlock().requested;
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.bottom, 0);
    EXPECT_EQ(rect.right, 0);
}

TEST(Commands, PrepareClearsTheFieldAtTwelve) {
    TestBench bench;
    ASSERT_TRUE(bench.module);
    // Any non-zero value would do; it shows that the later zero was written by Prepare and was not
    // there before.
    bench.host.paramBlock().prepareField = 77;
    ASSERT_EQ(bench.Call(kVideoPreview, kPrepare), kOk);
    EXPECT_EQ(bench.host.paramBlock().prepareField, 0);
}

// ---- The settings record's lifetime ------------------------------------------------------

// A PAL device makes the record's outputMode 1 at Prepare; a record made afresh holds 0. A
// Finish then stores whichever record there is, so the registry tells whether the record
// outlived the call in between.
struct LifetimeCase {
    // The call between Prepare and Finish is a function because the rows differ in selector,
    // faults and entry point, and one of them runs About instead of a step.
    const char* name;
    std::function<int16_t(TestBench&)> callBetween;
    int16_t result;
    bool recordKept;
};

class RecordLifetime : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P(RecordLifetime, EndsWithEveryFailedCall) {
    const LifetimeCase& c = GetParam();
    TestBench bench(test_support::PalDevice());
    ASSERT_TRUE(bench.module);
    ASSERT_EQ(bench.Call(kVideoPreview, kPrepare), kOk);
    EXPECT_EQ(c.callBetween(bench), c.result);
    // Finish must run without faults, since its stored text is the evidence. It succeeds on a
    // fresh record too, so its result alone would not tell the two apart.
    bench.host.ClearFaults();
    EXPECT_EQ(bench.Call(kVideoPreview, kFinish), kOk);
    // Only the first value depends on the record's fate: 1 is the PAL mode kept from Prepare, 0 a
    // record made anew. The remaining values are the same in both cases.
    EXPECT_EQ(bench.StoredSettings(),
              shell_test::StoredText(c.recordKept ? 1 : 0, 0, 0, false, true));
}

// Arms the faults and makes one call. The faults stay armed, so the test clears them before
// Finish.
int16_t CallWith(TestBench& bench, int16_t selector, const Faults& faults,
                 const char* entryPoint = kVideoPreview) {
    faults(bench.host);
    return bench.Call(entryPoint, selector);
}

// A result other than success ends the record, and Continue counts as such because it returns
// kContinueEnds. The exception is a state block that cannot be locked: that call fails but leaves
// the record as it was.
const LifetimeCase kLifetimes[] = {
    {"KeptAfterSuccess", [](TestBench& b) { return CallWith(b, 5, NoFaults()); }, kOk, true},
    {"KeptWhenTheStateBlockCannotBeLocked",
     [](TestBench& b) { return CallWith(b, kStart, FailCall("handle.lock")); }, kOutOfMemory, true},
    {"EndsWithContinue", [](TestBench& b) { return CallWith(b, kContinue, NoFaults()); },
     kContinueEnds, false},
    {"EndsWithoutDialogSupport", [](TestBench& b) { return CallWith(b, 5, FailCall(kInit)); },
     kMissingService, false},
    {"EndsWithAFailedAbout",
     [](TestBench& b) {
         // About makes no state block, yet its failure still ends the record, so the record's life
         // does not depend on a block being in use.
         FailCall(kInit)(b.host);
         return b.host.RunAbout(*b.module, kVideoPreview);
     },
     kMissingService, false},
    {"EndsWhenStartFails",
     [](TestBench& b) {
         // Prepare and Finish go through Video Preview, but this failing Start goes through Send
         // to Device. The record is lost all the same, which shows that both entry points work on
         // one record.
         return CallWith(b, kStart, FailCall("buffer.allocate", 1, -42), kSendToDevice);
     },
     -42, false},
};

INSTANTIATE_TEST_SUITE_P(Table, RecordLifetime, ::testing::ValuesIn(kLifetimes),
                         test_support::CaseName());

}  // namespace
