// The stand-in host's own services, driven from inside a module call the way a module uses
// them: handles, buffers, accounting, service shapes, the nth-call fault, the call log, the
// document description, the basic suite, PLUGIN.dll's look-ups and dictionary, and the
// command protocol. A small recording module stands in for a real module, so nothing here
// depends on the behaviour of VideoPreview.iwe.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/base/call_gate.h"
#include "host/core/host.h"
#include "interface/plugin_control.h"
#include "tests/win32/support/recording_module/recording_module.h"
#include "tests/win32/support/test_support.h"

namespace {

using host_api::ExportParamBlock;
using stand_in::Accounting;
using stand_in::CallFault;
using stand_in::Document;
using stand_in::Host;
using stand_in::HostOptions;
using stand_in::ServiceFault;
using stand_in::ServiceShape;

using Body = std::function<void(ExportParamBlock&)>;

// The probe hands back the context pointer it was given, which here is the address of a Body.
// RunBody matches the plain HOSTAPI function pointer the module calls, since a std::function that
// captures variables cannot be passed as one. The selector is ignored.
void HOSTAPI RunBody(int16_t, void* paramBlock, void* context) {
    (*static_cast<Body*>(context))(*static_cast<ExportParamBlock*>(paramBlock));
}

// Sample values differ by channel, column and row, so a mixed-up read shows. At the default 4 by 3
// the largest is 20 + 9 + 100 = 129, and at 6 by 4 it is 20 + 15 + 150 = 185; both fit in 8 bits.
Document SmallRgb(int32_t width = 4, int32_t height = 3) {
    return stand_in::MakeDocument(host_api::kModeRGB, width, height, 3,
                                  [](int c, int x, int y) { return 10 * c + 3 * x + 50 * y; });
}

// The recording module loaded into a host, with its control functions.
class RecordingModule {
public:
    // When loading fails this records a test failure and leaves module_ and all the function
    // pointers null, so a caller must check loaded() before using anything else. The reset at the
    // end matters because several objects of this class can share one module in the process:
    // without it, calls and replies left by an earlier object would show up in this one.
    explicit RecordingModule(Host& host) : host_(host) {
        std::string error;
        module_ = host.LoadModule(
            test_support::BinDirectory() + L"\\TestModules\\" + recording_module::kFileName, error);
        if (!module_) {
            ADD_FAILURE() << error;
            return;
        }
        reset_ = Find<recording_module::ResetFn>("Recording_Reset");
        setReply_ = Find<recording_module::SetReplyFn>("Recording_SetReply");
        setProbe_ = Find<recording_module::SetProbeFn>("Recording_SetProbe");
        count_ = Find<recording_module::CallCountFn>("Recording_CallCount");
        get_ = Find<recording_module::GetCallFn>("Recording_GetCall");
        reset_();
    }

    bool loaded() const { return module_ != nullptr; }
    stand_in::LoadedModule& module() { return *module_; }
    HINSTANCE instance() const { return module_->instance(); }

    // Sets what the module answers to one selector until it is changed or reset. With emptiesRect
    // the module leaves the requested rectangle empty, which ends the host's Continue loop;
    // continues asks for that many Continue calls first, so Reply(kSelectorStart, 0, true, 3)
    // gives three of them before Finish.
    void Reply(int16_t selector, int16_t result, bool emptiesRect = true, int continues = 0) {
        // The reply lives on this stack frame, so the pointer passed on is good only for the
        // duration of the setReply_ call.
        const recording_module::Reply reply{result, uint8_t(emptiesRect), continues};
        setReply_(selector, &reply);
    }

    // Copies the module's record out, one entry per call in order. The result is a snapshot: calls
    // made later, or a reset by another RecordingModule, do not change it.
    std::vector<recording_module::RecordedCall> Calls() const {
        std::vector<recording_module::RecordedCall> calls(static_cast<size_t>(count_()));
        for (size_t i = 0; i < calls.size(); ++i) get_(int32_t(i), &calls[i]);
        return calls;
    }

    // Runs the body inside one call of the module (a selector without a handler), where
    // the host's services are those of that call.
    void Inside(const Document& document, Body body) {
        // The probe keeps only a pointer to the body parameter, which dies when this function
        // returns. That is why the probe is cleared right after the call; a later call of the
        // module would otherwise run a destroyed function.
        setProbe_(RunBody, &body);
        host_.Call(*module_, "ENTRYPOINT1", kNoHandlerSelector, document);
        setProbe_(nullptr, nullptr);
    }

private:
    static constexpr int16_t kNoHandlerSelector = 5;

    template <typename Fn>
    Fn Find(const char* name) {
        // The cast goes through a function pointer type without arguments because compilers warn
        // about a direct cast from FARPROC to an unrelated signature.
        auto fn = reinterpret_cast<Fn>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_->instance(), name)));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }

    Host& host_;
    // The function pointers below point into this module's image, so they are usable only while it
    // stays loaded; holding a share of it here keeps it so for the life of this object.
    std::shared_ptr<stand_in::LoadedModule> module_;
    recording_module::ResetFn reset_ = nullptr;
    recording_module::SetReplyFn setReply_ = nullptr;
    recording_module::SetProbeFn setProbe_ = nullptr;
    recording_module::CallCountFn count_ = nullptr;
    recording_module::GetCallFn get_ = nullptr;
};

// Gives each test a fresh host with the recording module loaded and a small RGB document. gtest
// builds a new fixture object for every test, so faults, counts and the peak of one test's host do
// not carry over through host_.
class HostServices : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use recorder_
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(recorder_.loaded()); }

    // The order of these members matters: recorder_ is built from host_, so host_ must come first,
    // and since members are destroyed in reverse the recorder is gone before its host.
    Host host_;
    RecordingModule recorder_{host_};
    Document document_ = SmallRgb();
};

// ---- Handles -------------------------------------------------------------------------------

TEST_F(HostServices, HandleIsTheAddressOfAMasterPointerToItsData) {
    recorder_.Inside(document_, [](ExportParamBlock& block) {
        const host_api::HandleProcs& procs = *block.handleProcs;
        void* handle = procs.newHandle(24);
        ASSERT_NE(handle, nullptr);
        void* data = procs.lockHandle(handle, 1);
        // A handle is a pointer to a pointer: reading through it once must give the same address
        // as locking it.
        EXPECT_EQ(data, *static_cast<void**>(handle));
        const std::vector<uint8_t> zeros(24, 0);
        EXPECT_EQ(std::memcmp(data, zeros.data(), zeros.size()), 0) << "new data is zero-filled";
        std::memset(data, 0xAB, 24);
        EXPECT_EQ(procs.getSize(handle), 24);
        procs.unlockHandle(handle);
        EXPECT_EQ(procs.setSize(handle, 48), 0);
        // Resizing may move the data, so the address is read again through the handle instead of
        // reusing data, which may no longer be valid. Byte 23 is the last of the original 24.
        auto* grown = static_cast<uint8_t*>(*static_cast<void**>(handle));
        EXPECT_EQ(grown[23], 0xAB) << "resizing keeps the contents";
        EXPECT_EQ(procs.getSize(handle), 48);
        procs.disposeHandle(handle);
    });
}

TEST_F(HostServices, HandleRequestsOutsideTheHostsLimitsGiveNull) {
    recorder_.Inside(document_, [](ExportParamBlock& block) {
        const host_api::HandleProcs& procs = *block.handleProcs;
        EXPECT_EQ(procs.newHandle(-1), nullptr);
        EXPECT_EQ(procs.newHandle(stand_in::kLargestAllocation + 1), nullptr);
        // The address of a local variable is a readable pointer that is no handle, so the host has
        // to recognise its own handles and cannot just follow the pointer.
        int unknown = 0;
        EXPECT_EQ(procs.lockHandle(&unknown, 0), nullptr) << "a handle the host never made";
        // Disposing returns nothing to compare. These two calls check that null and an unknown
        // address are ignored without a crash.
        procs.disposeHandle(nullptr);
        procs.disposeHandle(&unknown);
    });
}

// ---- Accounting ----------------------------------------------------------------------------

struct AccountingCase {
    const char* name;
    Body body;
    Accounting expected;  // what the body leaves live, on top of what was live before
};

// Subtracts what was live before a step from what is live after it. The peak is left out because
// it is a running maximum, for which a difference would say nothing about what the step left
// behind.
Accounting Difference(const Accounting& after, const Accounting& before) {
    Accounting d;
    d.liveHandles = after.liveHandles - before.liveHandles;
    d.liveBuffers = after.liveBuffers - before.liveBuffers;
    d.lockedBuffers = after.lockedBuffers - before.lockedBuffers;
    d.lockedHandles = after.lockedHandles - before.lockedHandles;
    d.liveDescriptors = after.liveDescriptors - before.liveDescriptors;
    d.acquiredSuites = after.acquiredSuites - before.acquiredSuites;
    d.liveBufferBytes = after.liveBufferBytes - before.liveBufferBytes;
    d.openDialogSupport = after.openDialogSupport - before.openDialogSupport;
    return d;
}

// Builds an expected count from positions, and the order is easy to mistake: handles, buffers,
// buffer locks, handle locks, bytes, suites, descriptors, dialogs. For example Live(0, 1, 0, 0,
// 100) is one buffer of 100 bytes, and Live(0, 0, 0, 0, 0, 0, 1) is one descriptor.
Accounting Live(int handles, int buffers, int bufferLocks, int handleLocks, int64_t bytes,
                int suites = 0, int descriptors = 0, int dialogs = 0) {
    Accounting a;
    a.liveHandles = handles;
    a.liveBuffers = buffers;
    a.lockedBuffers = bufferLocks;
    a.lockedHandles = handleLocks;
    a.liveBufferBytes = bytes;
    a.acquiredSuites = suites;
    a.liveDescriptors = descriptors;
    a.openDialogSupport = dialogs;
    return a;
}

// Asks the basic suite for a suite as a module does and returns null when it is refused. The
// pointer starts as null so that a refusal which writes nothing still reads as one. The caller
// must release what it gets, or it stays counted as acquired.
const void* Acquire(const ExportParamBlock& block, const char* name, int32_t version,
                    int32_t* code = nullptr) {
    const void* suite = nullptr;
    const int32_t result = block.basicSuite->acquireSuite(name, version, &suite);
    if (code) *code = result;
    return suite;
}

TEST_F(HostServices, AccountingCountsWhatAModuleLeavesLive) {
    // Several bodies leak on purpose, and each states only its own effect. Releases must be
    // matched by the right kind of call: freeing a locked buffer removes the buffer and its bytes
    // but leaves its lock counted.
    const AccountingCase cases[] = {
        {"balanced buffer",
         [](ExportParamBlock& b) {
             void* h = nullptr;
             b.bufferProcs->allocate(100, &h);
             b.bufferProcs->lock(h, 0);
             b.bufferProcs->unlock(h);
             b.bufferProcs->free(h);
         },
         Live(0, 0, 0, 0, 0)},
        {"leaked buffer",
         [](ExportParamBlock& b) {
             void* h = nullptr;
             b.bufferProcs->allocate(100, &h);
         },
         Live(0, 1, 0, 0, 100)},
        {"buffer freed while locked",
         [](ExportParamBlock& b) {
             void* h = nullptr;
             b.bufferProcs->allocate(64, &h);
             b.bufferProcs->lock(h, 0);
             // The lock is still open here, so the expected result is no buffer and 0 bytes, but
             // one locked buffer.
             b.bufferProcs->free(h);
         },
         Live(0, 0, 1, 0, 0)},
        {"unlock without lock gives nothing back",
         [](ExportParamBlock& b) {
             void* h = nullptr;
             b.bufferProcs->allocate(8, &h);
             b.bufferProcs->lock(h, 0);
             b.bufferProcs->unlock(h);
             // The first unlock has already brought the count back to zero. This second one must
             // not take it to -1, which would hide a lock leaked elsewhere.
             b.bufferProcs->unlock(h);
             b.bufferProcs->free(h);
         },
         Live(0, 0, 0, 0, 0)},
        {"leaked handle, locked",
         [](ExportParamBlock& b) { b.handleProcs->lockHandle(b.handleProcs->newHandle(10), 0); },
         Live(1, 0, 0, 1, 0)},
        {"suite acquired and not released",
         [](ExportParamBlock& b) { Acquire(b, host_api::kActionDescriptorSuiteName, 2); },
         Live(0, 0, 0, 0, 0, 1)},
        {"suite acquired and released",
         [](ExportParamBlock& b) {
             Acquire(b, host_api::kActionDescriptorSuiteName, 2);
             b.basicSuite->releaseSuite(host_api::kActionDescriptorSuiteName, 2);
         },
         Live(0, 0, 0, 0, 0, 0)},
        {"descriptor made and not freed",
         [](ExportParamBlock& b) {
             auto* suite = static_cast<const host_api::ActionDescriptorSuite*>(
                 Acquire(b, host_api::kActionDescriptorSuiteName, 2));
             host_api::Descriptor descriptor = nullptr;
             suite->make(&descriptor);
             // Giving the suite back does not free the descriptor made with it, so the row expects
             // no suite but one live descriptor.
             b.basicSuite->releaseSuite(host_api::kActionDescriptorSuiteName, 2);
         },
         Live(0, 0, 0, 0, 0, 0, 1)},
        {"dialog support set up and not torn down",
         [](ExportParamBlock& b) { host_api::InitializePIExpressDialogs(b.basicSuite); },
         Live(0, 0, 0, 0, 0, 0, 0, 1)},
    };
    for (const AccountingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one host, so what an earlier row leaked may still be counted. Measuring
        // against the state just before each body keeps the rows independent of their order.
        const Accounting before = host_.accounting();
        recorder_.Inside(document_, c.body);
        const Accounting d = Difference(host_.accounting(), before);
        EXPECT_EQ(d.liveHandles, c.expected.liveHandles);
        EXPECT_EQ(d.liveBuffers, c.expected.liveBuffers);
        EXPECT_EQ(d.lockedBuffers, c.expected.lockedBuffers);
        EXPECT_EQ(d.lockedHandles, c.expected.lockedHandles);
        EXPECT_EQ(d.liveBufferBytes, c.expected.liveBufferBytes);
        EXPECT_EQ(d.acquiredSuites, c.expected.acquiredSuites);
        EXPECT_EQ(d.liveDescriptors, c.expected.liveDescriptors);
        EXPECT_EQ(d.openDialogSupport, c.expected.openDialogSupport);
    }
}

TEST_F(HostServices, PeakBufferBytesIsTheMostLiveAtOnce) {
    // The first two buffers overlap, giving 1000 + 3000 = 4000 bytes at once. The third is
    // allocated after both are freed, so its 500 bytes must neither add to the peak nor lower it.
    // Adding up all requests would wrongly give 4500.
    recorder_.Inside(document_, [](ExportParamBlock& b) {
        void* first = nullptr;
        void* second = nullptr;
        void* third = nullptr;
        b.bufferProcs->allocate(1000, &first);
        b.bufferProcs->allocate(3000, &second);
        b.bufferProcs->free(first);
        b.bufferProcs->free(second);
        b.bufferProcs->allocate(500, &third);
        b.bufferProcs->free(third);
    });
    const Accounting after = host_.accounting();
    EXPECT_EQ(after.peakBufferBytes, 4000);
    EXPECT_EQ(after.liveBufferBytes, 0);
}

TEST_F(HostServices, BufferAllocationClearsTheHandleAndRefusesImpossibleSizes) {
    struct SizeCase {
        int32_t size;
        int16_t code;
    };
    // Zero is a valid size and one byte is the smallest with content. A negative size and one byte
    // more than the largest allocation are refused with -108.
    const SizeCase cases[] = {
        {0, 0}, {1, 0}, {1 << 20, 0}, {-1, -108}, {stand_in::kLargestAllocation + 1, -108}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.size);
        recorder_.Inside(document_, [&](ExportParamBlock& b) {
            // The handle starts as a non-null junk value, so the later null check proves that a
            // refused allocation clears it rather than leaving it alone.
            void* handle = reinterpret_cast<void*>(0x1234);
            EXPECT_EQ(b.bufferProcs->allocate(c.size, &handle), c.code);
            if (c.code != 0) {
                EXPECT_EQ(handle, nullptr);
                // This leaves only the lambda; the loop goes on to the next size. The junk value
                // must not be locked or freed.
                return;
            }
            auto* data = static_cast<uint8_t*>(b.bufferProcs->lock(handle, 0));
            ASSERT_NE(data, nullptr) << "even an empty buffer locks to an address";
            // Touching the first and last byte checks that the whole size can be written. For size
            // 1 both are the same byte, and size 0 has no byte to touch.
            if (c.size > 0) {
                data[0] = 1;
                data[c.size - 1] = 2;
            }
            b.bufferProcs->unlock(handle);
            b.bufferProcs->free(handle);
        });
    }
}

// ---- Service shapes ------------------------------------------------------------------------

struct TableView {
    // A common picture of a service table, so that one loop can check services with and without a
    // header. Version and count stay 0 for the basic suite, which has neither, and operations
    // stays empty when the table is absent.
    bool present = false;
    int16_t version = 0;
    int16_t count = 0;
    std::vector<bool> operations;  // present operations, from 1
};

// Reads a table by its raw layout: a 2-byte version, a 2-byte count, then the operation pointers
// from byte 4. With natural alignment that offset fits 4-byte pointers only, since 8-byte ones
// would start at byte 8. The number of operations comes from the caller and not from the header,
// because a short count changes the header while the pointers stay in place.
TableView ViewHeaderTable(const void* table, int operations) {
    TableView view;
    if (!table) return view;
    view.present = true;
    std::memcpy(&view.version, table, 2);
    std::memcpy(&view.count, static_cast<const uint8_t*>(table) + 2, 2);
    const auto* ops = reinterpret_cast<void* const*>(static_cast<const uint8_t*>(table) + 4);
    for (int k = 0; k < operations; ++k) view.operations.push_back(ops[k] != nullptr);
    return view;
}

// Maps the service names used by SetServiceFault to the matching field of the block, with the
// number of operations each table has. Any name not matched here falls through to the basic suite,
// so a new service needs its own line above that.
TableView ViewBlockService(const ExportParamBlock& block, const std::string& service) {
    if (service == "handle") return ViewHeaderTable(block.handleProcs, 6);
    if (service == "buffer") return ViewHeaderTable(block.bufferProcs, 5);
    if (service == "property") return ViewHeaderTable(block.propertyProcs, 1);
    if (service == "channel") return ViewHeaderTable(block.channelPortProcs, 1);
    TableView view;  // the basic suite: no header
    if (block.basicSuite) {
        view.present = true;
        view.operations = {block.basicSuite->acquireSuite != nullptr,
                           block.basicSuite->releaseSuite != nullptr};
    }
    return view;
}

// One service with one fault and the table the module should then see. For a missing service only
// present is checked; version and count are also skipped for the basic suite.
struct ShapeCase {
    const char* service;
    ServiceFault fault;
    bool present;
    int16_t version;  // expected, for services with a header
    int16_t count;
    int nullOperation;  // 0: every operation present
};

TEST_F(HostServices, ServicesTakeTheShapeATestAsksFor) {
    // Each fault changes just one thing. For the handle service the wrong version reads 2 instead
    // of 1, the short count 5 instead of 6 with all six pointers still set, and a missing
    // operation leaves version and count as usual with one null pointer.
    const ShapeCase cases[] = {
        {"handle", {}, true, 1, 6, 0},
        {"handle", {ServiceShape::kMissing}, false, 0, 0, 0},
        {"handle", {ServiceShape::kWrongVersion}, true, 2, 6, 0},
        {"handle", {ServiceShape::kShortCount}, true, 1, 5, 0},
        {"handle", {ServiceShape::kMissingOperation, 5}, true, 1, 6, 5},
        {"buffer", {}, true, 2, 5, 0},
        {"buffer", {ServiceShape::kMissing}, false, 0, 0, 0},
        {"buffer", {ServiceShape::kWrongVersion}, true, 3, 5, 0},
        {"buffer", {ServiceShape::kShortCount}, true, 2, 4, 0},
        {"buffer", {ServiceShape::kMissingOperation, 4}, true, 2, 5, 4},
        {"property", {}, true, 1, 1, 0},
        {"property", {ServiceShape::kMissing}, false, 0, 0, 0},
        {"property", {ServiceShape::kMissingOperation, 1}, true, 1, 1, 1},
        {"channel", {}, true, 1, 1, 0},
        {"channel", {ServiceShape::kMissing}, false, 0, 0, 0},
        {"channel", {ServiceShape::kMissingOperation, 1}, true, 1, 1, 1},
        {"basic", {}, true, 0, 0, 0},
        {"basic", {ServiceShape::kMissing}, false, 0, 0, 0},
        {"basic", {ServiceShape::kMissingOperation, 1}, true, 0, 0, 1},
        {"basic", {ServiceShape::kMissingOperation, 2}, true, 0, 0, 2},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " shape " + std::to_string(int(c.fault.shape)));
        // Faults stay set until cleared, so without this the shape of the previous row would still
        // apply to its service.
        host_.ClearFaults();
        host_.SetServiceFault(c.service, c.fault);
        recorder_.Inside(document_, [&](ExportParamBlock& block) {
            const TableView view = ViewBlockService(block, c.service);
            // A fatal failure inside a lambda only returns from the lambda. That is enough here,
            // because the checks that follow in it need the table to be as expected.
            ASSERT_EQ(view.present, c.present);
            if (!c.present) return;
            if (std::string(c.service) != "basic") {
                EXPECT_EQ(view.version, c.version);
                EXPECT_EQ(view.count, c.count);
            }
            // Operations are numbered from 1 and the vector from 0. With nullOperation 5 the entry
            // at k = 4 must be null and the others set; with 0 no k + 1 matches, so all must be
            // set.
            for (size_t k = 0; k < view.operations.size(); ++k)
                EXPECT_EQ(view.operations[k], int(k + 1) != c.nullOperation)
                    << "operation " << k + 1;
        });
    }
    host_.ClearFaults();
}

// One fault and the suite acquired under it. The service that gets the fault and the suite asked
// for are separate fields, so a row can show that a fault on one suite leaves the other alone.
struct SuiteShapeCase {
    const char* service;
    const char* suiteName;
    int32_t version;
    ServiceFault fault;
    bool handedOut;
    int nullOperation;
    int operations;
};

TEST_F(HostServices, SuitesOfTheBasicSuiteTakeTheirShapeAtAcquire) {
    const char* registry = host_api::kDescriptorRegistrySuiteName;
    const char* descriptor = host_api::kActionDescriptorSuiteName;
    // A suite has no header to carry a wrong version or a short count, so for the registry those
    // shapes appear as a refused acquire, just like a missing suite. A missing operation still
    // hands out the suite, with one null pointer in it. The last row faults the descriptor suite
    // and acquires the registry, which must work.
    const SuiteShapeCase cases[] = {
        {"registry", registry, 1, {}, true, 0, 3},
        {"registry", registry, 1, {ServiceShape::kMissing}, false, 0, 3},
        {"registry", registry, 1, {ServiceShape::kWrongVersion}, false, 0, 3},
        {"registry", registry, 1, {ServiceShape::kShortCount}, false, 0, 3},
        {"registry", registry, 1, {ServiceShape::kMissingOperation, 3}, true, 3, 3},
        {"descriptor", descriptor, 2, {}, true, 0, 2},
        {"descriptor", descriptor, 2, {ServiceShape::kMissing}, false, 0, 2},
        {"descriptor", descriptor, 2, {ServiceShape::kMissingOperation, 1}, true, 1, 2},
        {"descriptor", registry, 1, {ServiceShape::kMissing}, true, 0, 3},
    };
    for (const SuiteShapeCase& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " shape " + std::to_string(int(c.fault.shape)) +
                     " acquiring " + c.suiteName);
        host_.ClearFaults();
        host_.SetServiceFault(c.service, c.fault);
        recorder_.Inside(document_, [&](ExportParamBlock& block) {
            int32_t code = 0;
            const void* suite = Acquire(block, c.suiteName, c.version, &code);
            EXPECT_EQ(suite != nullptr, c.handedOut);
            EXPECT_EQ(code == 0, c.handedOut);
            if (!suite) return;
            // A suite starts directly with its operation pointers, so it can be read as an array
            // from its first byte, unlike the block services with their 4-byte header.
            const auto* ops = static_cast<void* const*>(suite);
            for (int k = 0; k < c.operations; ++k)
                EXPECT_EQ(ops[k] != nullptr, k + 1 != c.nullOperation) << "operation " << k + 1;
            // Each suite handed out is given back, which is what makes the count of 0 after the
            // loop a check on the host and not on this test.
            block.basicSuite->releaseSuite(c.suiteName, c.version);
        });
    }
    host_.ClearFaults();
    EXPECT_EQ(host_.accounting().acquiredSuites, 0);
}

TEST_F(HostServices, AnUnknownServiceNameIsATestMistake) {
    // The real name is "handle". The host throws on a misspelt one because a fault that silently
    // applied to nothing would let a test pass without testing its case.
    EXPECT_THROW(host_.SetServiceFault("handles", {ServiceShape::kMissing}), std::invalid_argument);
}

// ---- The basic suite -----------------------------------------------------------------------

TEST_F(HostServices, BasicSuiteHandsOutOnlyTheTwoSuitesItKnows) {
    struct AcquireCase {
        const char* name;
        int32_t version;
        bool handedOut;
    };
    // Name and version must match together: the registry is known only as version 1 and the
    // descriptor suite only as version 2, so swapping the versions refuses both. A null name must
    // be refused too, not followed.
    const AcquireCase cases[] = {
        {host_api::kDescriptorRegistrySuiteName, 1, true},
        {host_api::kActionDescriptorSuiteName, 2, true},
        {host_api::kDescriptorRegistrySuiteName, 2, false},
        {host_api::kActionDescriptorSuiteName, 1, false},
        {"00000000-0000-0000-0000-000000000000", 1, false},
        {"", 1, false},
        {nullptr, 1, false},
    };
    recorder_.Inside(document_, [&](ExportParamBlock& block) {
        for (const AcquireCase& c : cases) {
            // A null pointer cannot be turned into trace text, so it is replaced by a readable
            // word.
            SCOPED_TRACE(c.name ? c.name : "(null)");
            int32_t code = 0;
            const void* suite = Acquire(block, c.name, c.version, &code);
            EXPECT_EQ(suite != nullptr, c.handedOut);
            EXPECT_EQ(code == 0, c.handedOut);
            if (suite) {
                EXPECT_EQ(block.basicSuite->releaseSuite(c.name, c.version), 0);
            }
        }
        // With nowhere to write the suite the acquire must fail, and it must not count either: if
        // it did, the release that follows would have something to give back and would succeed.
        EXPECT_NE(block.basicSuite->acquireSuite(host_api::kActionDescriptorSuiteName, 2, nullptr),
                  0)
            << "no place to put the suite";
        // Every successful acquire in the loop has been released by now, so this release has no
        // partner.
        EXPECT_NE(block.basicSuite->releaseSuite(host_api::kActionDescriptorSuiteName, 2), 0)
            << "a release without an acquire";
    });
    EXPECT_EQ(host_.accounting().acquiredSuites, 0);
}

// ---- The nth-call fault --------------------------------------------------------------------

// One call of an operation as a module makes it; true when it failed.
using Invoke = std::function<bool(ExportParamBlock&, HINSTANCE, int32_t* code)>;

// One fault and its effect on four calls in a row of the same operation. A code of 0 means the
// failing calls have no code to compare, as for operations that answer with a null pointer.
struct FaultCase {
    CallFault fault;
    Invoke invoke;
    std::vector<int> failing;  // 1-based calls expected to fail, of four
    int32_t code;              // the code the failing calls give (when the operation has one)
};

// Cleans up after itself whether or not it failed; disposing the null of a failed call is allowed.
// The functions below follow the same pattern, so that repeated calls leave nothing behind and
// each one starts from the same state.
bool NewHandle(ExportParamBlock& b, HINSTANCE, int32_t*) {
    void* handle = b.handleProcs->newHandle(4);
    b.handleProcs->disposeHandle(handle);
    return handle == nullptr;
}

// Only the lock is meant to fail, so each call makes its own handle for it. The unlock is skipped
// after a failed lock to keep the lock count balanced.
bool LockHandle(ExportParamBlock& b, HINSTANCE, int32_t*) {
    void* handle = b.handleProcs->newHandle(4);
    const bool failed = b.handleProcs->lockHandle(handle, 0) == nullptr;
    if (!failed) b.handleProcs->unlockHandle(handle);
    b.handleProcs->disposeHandle(handle);
    return failed;
}

// Judges failure by the returned code, which must be given a place: unlike in Acquire, code may
// not be null here.
bool AllocateBuffer(ExportParamBlock& b, HINSTANCE, int32_t* code) {
    void* handle = nullptr;
    *code = b.bufferProcs->allocate(16, &handle);
    if (handle) b.bufferProcs->free(handle);
    return *code != 0;
}

bool LockBuffer(ExportParamBlock& b, HINSTANCE, int32_t*) {
    void* handle = nullptr;
    b.bufferProcs->allocate(16, &handle);
    const bool failed = b.bufferProcs->lock(handle, 0) == nullptr;
    if (!failed) b.bufferProcs->unlock(handle);
    b.bufferProcs->free(handle);
    return failed;
}

bool GetPixelAspect(ExportParamBlock& b, HINSTANCE, int32_t* code) {
    int32_t value = host_api::kPixelAspectOne;
    *code = b.propertyProcs->getProperty(host_api::kHostSignature, host_api::kPropPixelAspect, 0,
                                         &value, nullptr);
    return *code != 0;
}

// Releases only what was handed out. The result is judged by the code, which Acquire fills in
// whether the suite was given or refused.
bool AcquireRegistry(ExportParamBlock& b, HINSTANCE, int32_t* code) {
    const void* suite = Acquire(b, host_api::kDescriptorRegistrySuiteName, 1, code);
    if (suite) b.basicSuite->releaseSuite(host_api::kDescriptorRegistrySuiteName, 1);
    return *code != 0;
}

// Reads a 4 by 3 area at its own size, which needs a document at least that large, such as the
// fixture's. Rectangles are given as top, left, bottom, right, so {0, 0, 3, 4} is 3 rows of 4
// samples. The layout counts in bits: 4 * 8 = 32 bits is one row of 4 bytes, and 3 rows fill the
// 12 bytes of plane.
bool ReadFirstChannel(ExportParamBlock& b, HINSTANCE, int32_t* code) {
    uint8_t plane[12] = {};
    const host_api::ScaleRects scaling = {{0, 0, 3, 4}, {0, 0, 3, 4}};
    const PixelRect write = {0, 0, 3, 4};
    const host_api::PlaneLayout layout = {plane, 4 * 8, 8, 0, 8};
    PixelRect wrote{};
    *code = b.channelPortProcs->readPixels(b.documentInfo->compositeChannels->port, &scaling,
                                           &write, &layout, &wrote);
    return *code != 0;
}

// The only operation here that needs the module instance, since the string is looked up in that
// module's resources.
bool LookUpString(ExportParamBlock&, HINSTANCE module, int32_t* code) {
    unsigned char buffer[host_api::kIndexedStringBufferBytes];
    *code = host_api::PIZGetIndStringPreferred(module, buffer, recording_module::kListFirst, 1);
    return *code != 0;
}

bool SetUpDialogSupport(ExportParamBlock& b, HINSTANCE, int32_t* code) {
    *code = host_api::InitializePIExpressDialogs(b.basicSuite);
    // Called even when the set-up failed. Tearing down without a set-up is harmless to the count,
    // so the next call starts from the same state.
    host_api::DeinitializePIExpressDialogs(b.basicSuite);
    return *code != 0;
}

// Builds a fault for the nth call from now. A code of -1 asks for the operation's natural failure,
// which differs by operation: -108 for buffer.allocate, 1 for the dialog set-up. A sticky fault
// fails the nth call and those after it. The detail narrows the fault to calls with that detail,
// such as one suite name.
CallFault Fault(const char* operation, int nth, int32_t code = -1, bool sticky = false,
                const char* detail = "") {
    CallFault fault;
    fault.operation = operation;
    fault.detail = detail;
    fault.nth = nth;
    fault.code = code;
    fault.sticky = sticky;
    return fault;
}

TEST_F(HostServices, TheNthCallOfAnOperationFails) {
    const char* registry = host_api::kDescriptorRegistrySuiteName;
    const char* descriptor = host_api::kActionDescriptorSuiteName;
    // The expected lists follow from nth and sticky: nth 2 fails only call 2, while nth 2 sticky
    // fails 2, 3 and 4. The row with the descriptor suite's name acquires the registry instead, so
    // the fault never applies and the list is empty even though it is sticky from the first call.
    const FaultCase cases[] = {
        {Fault("handle.new", 1), NewHandle, {1}, 0},
        {Fault("handle.new", 3), NewHandle, {3}, 0},
        {Fault("handle.lock", 2, -1, true), LockHandle, {2, 3, 4}, 0},
        {Fault("buffer.allocate", 2), AllocateBuffer, {2}, -108},
        {Fault("buffer.allocate", 1, -34), AllocateBuffer, {1}, -34},
        {Fault("buffer.allocate", 3, -1, true), AllocateBuffer, {3, 4}, -108},
        {Fault("buffer.lock", 4), LockBuffer, {4}, 0},
        {Fault("property.get", 1), GetPixelAspect, {1}, -108},
        {Fault("property.get", 2, 77), GetPixelAspect, {2}, 77},
        {Fault("channel.readPixels", 1), ReadFirstChannel, {1}, -108},
        {Fault("basic.acquire", 2, -1, false, registry), AcquireRegistry, {2}, -108},
        {Fault("basic.acquire", 1, -1, true, descriptor), AcquireRegistry, {}, 0},
        {Fault("plugin.PIZGetIndStringPreferred", 2), LookUpString, {2}, -1},
        {Fault("plugin.PIZGetIndStringPreferred", 1, 9, true), LookUpString, {1, 2, 3, 4}, 9},
        {Fault("plugin.InitializePIExpressDialogs", 3), SetUpDialogSupport, {3}, 1},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault.operation + " nth " + std::to_string(c.fault.nth) +
                     (c.fault.sticky ? " on" : ""));
        // Clearing both the faults and the log before each row keeps an earlier sticky fault from
        // firing here and keeps its records out of the count of injected failures below.
        host_.ClearFaults();
        host_.AddCallFault(c.fault);
        host_.ClearCalls();
        std::vector<int> failing;
        recorder_.Inside(document_, [&](ExportParamBlock& block) {
            // All four calls run inside one module call, so the host's counting is seen without a
            // new call in between.
            for (int call = 1; call <= 4; ++call) {
                int32_t code = 0;
                if (c.invoke(block, recorder_.instance(), &code)) {
                    failing.push_back(call);
                    if (c.code != 0) {
                        EXPECT_EQ(code, c.code) << "call " << call;
                    }
                }
            }
        });
        EXPECT_EQ(failing, c.failing);
        // Helper calls such as the allocation before a lock are logged too. Counting only the
        // injected records picks out the failures the gate caused, and their number must match the
        // failures the module saw.
        int injected = 0;
        for (const stand_in::CallRecord& record : host_.calls())
            injected += record.injected ? 1 : 0;
        EXPECT_EQ(injected, int(c.failing.size())) << "the log marks each injected failure";
    }
    host_.ClearFaults();
}

TEST_F(HostServices, FaultsCountFromWhenTheyAreSet) {
    recorder_.Inside(document_, [&](ExportParamBlock& block) {
        int32_t code = 0;
        // This call comes before the fault is set and must not use up its count. The fault with
        // nth 1 then hits the next allocation, and as it is not sticky the third one works again.
        // The null instance is fine because AllocateBuffer ignores it.
        EXPECT_FALSE(AllocateBuffer(block, nullptr, &code));
        host_.AddCallFault(Fault("buffer.allocate", 1));
        EXPECT_TRUE(AllocateBuffer(block, nullptr, &code));
        EXPECT_FALSE(AllocateBuffer(block, nullptr, &code));
    });
    host_.ClearFaults();
}

// ---- The call log --------------------------------------------------------------------------

TEST_F(HostServices, CallLogKeepsEveryOperationInOrderWithItsOutcome) {
    // Starts from an empty log, so the list below can be compared record by record and in full.
    host_.ClearCalls();
    recorder_.Inside(document_, [](ExportParamBlock& b) {
        void* first = nullptr;
        void* second = nullptr;
        b.bufferProcs->allocate(40, &first);
        b.bufferProcs->lock(first, 0);
        // A refused request is logged like a successful one, with its size as the detail and -108
        // as the result. It is not marked as injected, because the host refused it by its own
        // rules and no fault was set.
        b.bufferProcs->allocate(-5, &second);
        b.bufferProcs->allocate(60, &second);
        b.bufferProcs->unlock(first);
        b.bufferProcs->free(first);
        b.bufferProcs->free(second);
        int32_t value = 0;
        b.propertyProcs->getProperty(host_api::kHostSignature, FourCharCode("zzzz"), 0, &value,
                                     nullptr);
    });
    struct Expected {
        const char* operation;
        const char* detail;
        int32_t result;
    };
    // What result holds depends on the operation: allocate and getProperty log their code, lock
    // logs 1 in place of the address it gave, and unlock and free, which return nothing, log 1.
    // The property detail is signature, key and index joined by slashes.
    const Expected expected[] = {
        {"buffer.allocate", "40", 0},
        {"buffer.lock", "0", 1},
        {"buffer.allocate", "-5", -108},
        {"buffer.allocate", "60", 0},
        {"buffer.unlock", "", 1},
        {"buffer.free", "", 1},
        {"buffer.free", "", 1},
        {"property.get", "QXVT/zzzz/0", stand_in::kHostResultRefused},
    };
    const std::vector<stand_in::CallRecord>& calls = host_.calls();
    // Fatal, because the loop below indexes expected by the number of logged calls and would run
    // past its end if there were more.
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].operation, expected[i].operation);
        EXPECT_EQ(calls[i].detail, expected[i].detail);
        EXPECT_EQ(calls[i].result, expected[i].result);
        EXPECT_FALSE(calls[i].injected);
    }
}

// ServeCall, through which every service operation is entered: what it answers and what it
// leaves in the call log when the body answers, when the gate fails the call and when anything
// throws, since nothing may throw back into the module.
struct ServedCase {
    const char* name;
    int32_t faultCode;  // the code of a fault armed for the call; 0: none
    bool detailThrows;
    bool bodyThrows;
    int16_t answer;  // what the call gives the module
    bool recorded;
    int32_t result;  // the record's result
};

// The body's answer, the answer on a throw and the fault code -5 are all different, so the value
// returned shows which path was taken.
constexpr int16_t kBodyAnswer = 7;
constexpr int16_t kAnswerOnThrow = -99;

// The answer and the record can differ. When the body throws after the gate failed with -5, the
// module gets -99 while the log keeps -5; when the body throws without a fault, the log keeps 0.
// When building the detail throws, there is no record at all. A fault code of -1 stands for the
// natural failure code.
const ServedCase kServedCases[] = {
    {"BodyAnswers", 0, false, false, kBodyAnswer, true, kBodyAnswer},
    {"GateFailsWithItsCode", -5, false, false, -5, true, -5},
    {"GateFailsNaturally", -1, false, false, stand_in::kNaturalFailureCode, true,
     stand_in::kNaturalFailureCode},
    {"BodyThrows", 0, false, true, kAnswerOnThrow, true, 0},
    {"BodyThrowsAfterTheGateFailed", -5, false, true, kAnswerOnThrow, true, -5},
    {"DetailThrows", 0, true, false, kAnswerOnThrow, false, 0},
};

TEST(ServeCall, AnswersAndRecordsEveryOutcomeAndThrowsNothing) {
    for (const ServedCase& c : kServedCases) {
        SCOPED_TRACE(c.name);
        // The gate's log and faults are reached through free functions and shared by the whole
        // process, so they are cleared before each row, and again after the loop for the tests
        // that run later.
        stand_in::ClearGateLog();
        stand_in::ClearGateFaults();
        // The fault is set for the first call of this operation, which is the only call the row
        // makes.
        if (c.faultCode != 0) stand_in::AddGateFault(CallFault{"test.serve", "", 1, c.faultCode});
        const int16_t answer = stand_in::ServeCall(
            "test.serve",
            [&] {
                if (c.detailThrows) throw std::runtime_error("detail");
                return std::string("detail");
            },
            kAnswerOnThrow,
            [&](const stand_in::GateDecision& gate) -> int16_t {
                // Thrown before looking at the gate, so that one row can combine a failed gate
                // with a throwing body.
                if (c.bodyThrows) throw std::runtime_error("body");
                return gate.fail ? stand_in::FailureCode(gate) : kBodyAnswer;
            });
        EXPECT_EQ(answer, c.answer);
        const std::vector<stand_in::CallRecord>& log = stand_in::GateLog();
        // Fatal, because log[0] is read below. The row whose detail throws expects an empty log
        // and stops at the next line.
        ASSERT_EQ(log.size(), c.recorded ? 1u : 0u);
        if (!c.recorded) continue;
        EXPECT_EQ(log[0].operation, "test.serve");
        EXPECT_EQ(log[0].detail, "detail");
        EXPECT_EQ(log[0].result, c.result);
        // The mark follows from the fault alone, so it stays set even when the body throws
        // afterwards.
        EXPECT_EQ(log[0].injected, c.faultCode != 0);
    }
    stand_in::ClearGateLog();
    stand_in::ClearGateFaults();
}

// An address is kept as 1 when there is one and 0 when there is none.
TEST(ServeCall, NotesAnAddressAsWhetherThereIsOne) {
    int target = 0;
    // The cast gives both elements the same type, without which the list could not be deduced. The
    // answer for a throw is &target, so in the null row an unexpected throw would show as a wrong
    // address.
    for (int* address : {&target, static_cast<int*>(nullptr)}) {
        stand_in::ClearGateLog();
        void* answer =
            stand_in::ServeCall("test.serve", static_cast<void*>(&target),
                                [&](const stand_in::GateDecision&) -> void* { return address; });
        EXPECT_EQ(answer, address);
        ASSERT_EQ(stand_in::GateLog().size(), 1u);
        EXPECT_EQ(stand_in::GateLog()[0].result, address ? 1 : 0);
    }
    stand_in::ClearGateLog();
}

// ---- Property service ----------------------------------------------------------------------

TEST_F(HostServices, PropertyServiceGivesOnlyThePixelAspectRatio) {
    struct PropertyCase {
        uint32_t signature;
        uint32_t key;
        int32_t index;
        bool known;
    };
    // The first row is the one known combination. Each other row changes a single part of it, the
    // index, the signature or the key, to show that all three are checked.
    const PropertyCase cases[] = {
        {host_api::kHostSignature, host_api::kPropPixelAspect, 0, true},
        {host_api::kHostSignature, host_api::kPropPixelAspect, 1, false},
        {FourCharCode("8BIM"), host_api::kPropPixelAspect, 0, false},
        {host_api::kHostSignature, FourCharCode("rows"), 0, false},
    };
    Document document = SmallRgb();
    // 0.9 * 65536 is 58982.4, stored without its fraction. It differs from the starting value
    // below, so a value that was really fetched can be told from one left untouched.
    document.pixelAspect = 58982;  // 0.9 in 16.16
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(stand_in::FourCharText(c.signature) + "/" + stand_in::FourCharText(c.key) +
                     "/" + std::to_string(c.index));
        recorder_.Inside(document, [&](ExportParamBlock& b) {
            // Preset to the ratio of one, so that the check after a refused request proves the
            // host wrote nothing.
            int32_t value = host_api::kPixelAspectOne;
            const int16_t code =
                b.propertyProcs->getProperty(c.signature, c.key, c.index, &value, nullptr);
            EXPECT_EQ(code == 0, c.known);
            EXPECT_EQ(value, c.known ? 58982 : host_api::kPixelAspectOne);
        });
    }
}

// ---- Document description ------------------------------------------------------------------

struct DocumentCase {
    const char* name;
    host_api::ImageMode mode;
    int channels;
    bool transparency;
    std::vector<int16_t> types;
};

// Walks a channel list from its first node; a null list gives an empty result. The limit of 16
// ends the walk if the list should loop back on itself, so the comparison fails instead of the
// test hanging.
std::vector<int16_t> ListTypes(const host_api::ChannelNode* node) {
    std::vector<int16_t> types;
    for (; node && types.size() < 16; node = node->next) types.push_back(node->channelType);
    return types;
}

TEST_F(HostServices, DocumentDescriptionListsTheMergedChannels) {
    using namespace host_api;
    // The expected types depend on the mode and not on the transparency flag, because transparency
    // has a list of its own and must not appear among the merged channels.
    const DocumentCase cases[] = {
        {"gray", kModeGrayscale, 1, false, {kChannelGray}},
        {"gray 16", kModeGray16, 1, true, {kChannelGray}},
        {"indexed", kModeIndexed, 1, false, {kChannelIndex}},
        {"rgb", kModeRGB, 3, false, {kChannelRed, kChannelGreen, kChannelBlue}},
        {"rgb with transparency", kModeRGB, 3, true, {kChannelRed, kChannelGreen, kChannelBlue}},
        {"rgb 48", kModeRGB48, 3, true, {kChannelRed, kChannelGreen, kChannelBlue}},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = stand_in::MakeDocument(c.mode, 7, 5, c.channels,
                                                   [](int ch, int x, int y) { return ch + x + y; });
        // One sample for each of the 7 * 5 = 35 pixels. Without this the transparency stays empty
        // and its list must have no node.
        if (c.transparency) document.transparency.assign(35, 200);
        // The three tables get different contents so that swapped colours show. At entry 5 they
        // hold 5, 255 - 5 = 250 and 5 / 2 = 2, the values checked below.
        for (int i = 0; i < 256; ++i) {
            document.palette[0][i] = uint8_t(i);
            document.palette[1][i] = uint8_t(255 - i);
            document.palette[2][i] = uint8_t(i / 2);
        }
        recorder_.Inside(document, [&](ExportParamBlock& b) {
            EXPECT_EQ(b.rows, 5);
            EXPECT_EQ(b.columns, 7);
            ASSERT_NE(b.documentInfo, nullptr);
            EXPECT_EQ(b.documentInfo->imageMode, c.mode);
            EXPECT_EQ(ListTypes(b.documentInfo->compositeChannels), c.types);
            EXPECT_EQ(ListTypes(b.documentInfo->transparency).size(), c.transparency ? 1u : 0u);
            EXPECT_EQ(b.redLUT[5], 5);
            EXPECT_EQ(b.greenLUT[5], 250);
            EXPECT_EQ(b.blueLUT[5], 2);
        });
    }
}

// Each port reads its own channel: at equal sizes the read gives the channel's samples back.
TEST_F(HostServices, EachPortReadsItsOwnChannel) {
    Document document = SmallRgb(6, 4);
    // The transparency runs from 255 down to 232 over the 6 * 4 = 24 pixels, while the largest
    // colour sample is 185, so a port reading the wrong channel cannot match by chance.
    document.transparency.assign(24, 0);
    for (size_t i = 0; i < document.transparency.size(); ++i)
        document.transparency[i] = uint16_t(255 - i);
    recorder_.Inside(document, [&](ExportParamBlock& b) {
        const host_api::ScaleRects scaling = {{0, 0, 4, 6}, {0, 0, 4, 6}};
        const PixelRect write = {0, 0, 4, 6};
        // Reads one channel at its own size into 8-bit samples and compares it with the
        // document's. A row is 6 * 8 = 48 bits, or 6 bytes, so the 4 rows fill the 24 bytes
        // without gaps and index i means the same pixel in both.
        auto read = [&](const host_api::ChannelNode* node, const std::vector<uint16_t>& samples) {
            std::vector<uint8_t> plane(24, 0);
            const host_api::PlaneLayout layout = {plane.data(), 6 * 8, 8, 0, 8};
            PixelRect wrote{};
            EXPECT_EQ(b.channelPortProcs->readPixels(node->port, &scaling, &write, &layout, &wrote),
                      0);
            for (size_t i = 0; i < plane.size(); ++i) EXPECT_EQ(plane[i], samples[i]) << i;
        };
        const host_api::ChannelNode* node = b.documentInfo->compositeChannels;
        // Stops at the end of the list as well as after three channels, so a list that is too
        // short is not followed past its last node.
        for (int channel = 0; channel < 3 && node; ++channel, node = node->next) {
            SCOPED_TRACE(channel);
            read(node, document.composite[channel]);
        }
        read(b.documentInfo->transparency, document.transparency);

        // A valid address that is no port: the host must compare it with the ports it made and
        // refuse, not read through it.
        int notAPort = 0;
        PixelRect wrote{};
        uint8_t plane[24];
        const host_api::PlaneLayout layout = {plane, 6 * 8, 8, 0, 8};
        EXPECT_NE(b.channelPortProcs->readPixels(&notAPort, &scaling, &write, &layout, &wrote), 0);
    });
}

// ---- PLUGIN.dll ----------------------------------------------------------------------------

std::string LongDefault(int length, char first) {
    // Repeats the alphabet from the given letter up to the length. Position 254 is 254 % 26 = 20
    // letters on, so 255 characters from 'a' end in 'u'. Texts cut at different lengths can thus
    // be compared exactly.
    std::string text;
    for (int i = 0; i < length; ++i) text += char(first + i % 26);
    return text;
}

struct LookUpCase {
    // One look-up and its expected text. A look-up that finds nothing still has to give an empty,
    // terminated text.
    int32_t listId;
    int32_t index;
    bool withDictionary;
    std::string text;
    bool found;
};

// Mixes what a hand-edited file may hold: a UTF-8 mark at the start, a comment, a blank line, and
// lines ending both in CR LF and in LF alone. In the file itself the Accented entry contains a
// backslash with t, to become a tab, and a doubled backslash, to become one.
constexpr char kDictionary[] =
    "\xEF\xBB\xBF# test dictionary\r\n"
    "\r\n"
    "$$$/Test/Translated=Deutscher Text\r\n"
    "$$$/Test/Accented=Gr\xC3\xBC\xC3\x9F Gott\\tund \\\\ mehr\n"
    "$$$/Test/List/Two=Zwei\n";

class PluginLookups : public ::testing::Test {
protected:
    // A host whose current language has the test dictionary, or none.
    std::unique_ptr<Host> MakeHost(bool withDictionary) {
        HostOptions options;
        if (withDictionary) {
            // EXPECT, as the function returns a value and ASSERT cannot be used in it.
            EXPECT_TRUE(test_support::WriteTextFile(dir_.File(L"de.txt"), kDictionary));
            options.dictionaryFile = dir_.File(L"de.txt");
        }
        return std::make_unique<Host>(options);
    }

    // Each test has its own directory, so dictionary files of different tests do not meet.
    test_support::TempDir dir_;
};

TEST_F(PluginLookups, IndexedListEntriesResolveTheirLocalisationKeys) {
    using namespace recording_module;
    // A string of the form key=text gives the dictionary's text if the key is there, else the part
    // after the equals sign; one that is not a key is returned whole. The string's number is list
    // + index - 1, so entry 3 of kListFirst and entry 2 of kListFirst + 1 are both "Three". An
    // index below 1, or one as large as INT32_MAX, finds nothing. The 300-letter default is cut to
    // 255, the most a length byte can hold.
    const LookUpCase cases[] = {
        {kPlainKey, 1, false, "Plain default", true},
        {kPlainKey, 1, true, "Plain default", true},
        {kTranslatedKey, 1, false, "English text", true},
        {kTranslatedKey, 1, true, "Deutscher Text", true},
        {kNotAKey, 1, true, "Not a key=with an equals sign", true},
        {kAccented, 1, false,
         "Gr\xFC\xDF"
         "e \x80uro ?",
         true},
        {kAccented, 1, true, "Gr\xFC\xDF Gott\tund \\ mehr", true},
        {kExactly255, 1, false, LongDefault(255, 'a'), true},
        {kLongDefault, 1, false, LongDefault(255, 'A'), true},
        {kListFirst, 1, true, "One", true},
        {kListFirst, 2, false, "Two", true},
        {kListFirst, 2, true, "Zwei", true},
        {kListFirst, 3, true, "Three", true},
        {kListFirst + 1, 2, false, "Three", true},
        {kListFirst, 0, false, "", false},
        {kListFirst, -4, false, "", false},
        {kMissingString, 1, false, "", false},
        {kListFirst, INT32_MAX, false, "", false},
    };
    for (const LookUpCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.listId) + "/" + std::to_string(c.index) +
                     (c.withDictionary ? " with dictionary" : ""));
        // The dictionary is an option given when a host is built, so each row builds its own host
        // and loads the module into it.
        std::unique_ptr<Host> host = MakeHost(c.withDictionary);
        EXPECT_TRUE(host->notices().empty());
        RecordingModule recorder(*host);
        ASSERT_TRUE(recorder.loaded());
        recorder.Inside(SmallRgb(), [&](ExportParamBlock&) {
            unsigned char buffer[400];
            // Filled with a marker so that any byte the call writes beyond its text can be found
            // afterwards.
            std::memset(buffer, 0xCC, sizeof(buffer));
            const int16_t code =
                host_api::PIZGetIndStringPreferred(recorder.instance(), buffer, c.listId, c.index);
            EXPECT_EQ(code == 0, c.found);
            // The result is a length byte, the text and a closing NUL. "One" gives 3 in byte 0,
            // the letters in bytes 1 to 3 and the NUL in byte 4, so everything from byte 5, which
            // is 2 + 3, must still hold the marker.
            EXPECT_EQ(buffer[0], c.text.size());
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 1), buffer[0]), c.text);
            EXPECT_EQ(buffer[1 + buffer[0]], 0) << "the text ends in a NUL";
            for (size_t i = 2 + buffer[0]; i < sizeof(buffer); ++i)
                ASSERT_EQ(buffer[i], 0xCC) << "written past the text, at byte " << i;
        });
    }
}

TEST_F(PluginLookups, NoLookUpWritesMoreThan257Bytes) {
    std::unique_ptr<Host> host = MakeHost(false);
    RecordingModule recorder(*host);
    ASSERT_TRUE(recorder.loaded());
    recorder.Inside(SmallRgb(), [&](ExportParamBlock&) {
        // Larger than the 1 + 255 + 1 = 257 bytes allowed, and also than the 302 the whole
        // 300-letter text would take, so an overrun lands inside this array and is reported
        // instead of damaging the stack.
        unsigned char buffer[600];
        std::memset(buffer, 0xCC, sizeof(buffer));
        host_api::PIZGetIndStringPreferred(recorder.instance(), buffer,
                                           recording_module::kLongDefault, 1);
        EXPECT_EQ(buffer[0], 255);
        EXPECT_EQ(buffer[256], 0);
        for (size_t i = host_api::kIndexedStringBufferBytes; i < sizeof(buffer); ++i)
            ASSERT_EQ(buffer[i], 0xCC) << "byte " << i;
    });
}

TEST_F(PluginLookups, LoadStringStaysWithinTheBufferSize) {
    struct LoadCase {
        int32_t id;
        int32_t size;
        std::string text;
        bool found;
    };
    using namespace recording_module;
    // The size includes the closing NUL. "Plain default" in 6 bytes becomes the five letters of
    // "Plain", and in 1 byte an empty text that still counts as found. A 300-letter text comes
    // back whole in 512 bytes, as there is no length byte here to limit it to 255.
    const LoadCase cases[] = {
        {kPlainKey, 512, "Plain default", true},
        {kPlainKey, 6, "Plain", true},
        {kPlainKey, 1, "", true},
        {kTranslatedKey, 512, "Deutscher Text", true},
        {kLongDefault, 512, LongDefault(300, 'A'), true},
        {kMissingString, 512, "", false},
    };
    std::unique_ptr<Host> host = MakeHost(true);
    RecordingModule recorder(*host);
    ASSERT_TRUE(recorder.loaded());
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " in " + std::to_string(c.size));
        recorder.Inside(SmallRgb(), [&](ExportParamBlock&) {
            char buffer[600];
            std::memset(buffer, 0x5A, sizeof(buffer));
            EXPECT_EQ(host_api::PIZLoadString(recorder.instance(), c.id, buffer, c.size) == 0,
                      c.found);
            EXPECT_EQ(std::string(buffer), c.text);
            // The check starts at the size the call was told, not at the end of the text: it may
            // use the whole buffer it was given but nothing after it.
            for (size_t i = size_t(c.size); i < sizeof(buffer); ++i)
                ASSERT_EQ(buffer[i], 0x5A) << "byte " << i;
        });
    }
    recorder.Inside(SmallRgb(), [&](ExportParamBlock&) {
        char buffer[4] = {'x', 'y', 'z', 0};
        // With size 0 there is no room even for the NUL, so the call must fail and leave the first
        // byte alone. A null buffer must fail as well, whatever size is given.
        EXPECT_NE(host_api::PIZLoadString(recorder.instance(), kPlainKey, buffer, 0), 0);
        EXPECT_EQ(buffer[0], 'x') << "a buffer of no bytes is never written";
        EXPECT_NE(host_api::PIZLoadString(recorder.instance(), kPlainKey, nullptr, 16), 0);
    });
}

TEST_F(PluginLookups, AnUnreadableDictionaryIsReportedAndTextsStayInEnglish) {
    struct DictionaryCase {
        const char* name;
        std::string bytes;  // empty: no file at all
        const char* notice;
    };
    const DictionaryCase cases[] = {
        {"no such file", "", "cannot be read"},
        {"no equals sign", "# ok\n$$$/Test/Translated=Deutsch\n$$$/Test/Plain\n", "line 3"},
        {"not a key", "Translated=Deutsch\n", "line 1"},
        {"a key twice", "$$$/Test/Translated=A\n$$$/Test/Translated=B\n", "line 2"},
        {"bad escape", "$$$/Test/Translated=A\\qB\n", "line 1"},
        {"bad UTF-8", "$$$/Test/Translated=\xC3\x28\n", "line 1"},
    };
    for (const DictionaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = dir_.File(L"bad.txt");
        // All rows use the same path. Deleting the file first makes the row without bytes really
        // meet a missing file; when there is no file to delete, the failure of this call does not
        // matter.
        DeleteFileW(path.c_str());
        if (!c.bytes.empty()) {
            ASSERT_TRUE(test_support::WriteTextFile(path, c.bytes));
        }
        HostOptions options;
        options.dictionaryFile = path;
        Host host(options);
        // Fatal, because the first notice is read on the next line. It also shows that a faulty
        // file gives exactly one notice.
        ASSERT_EQ(host.notices().size(), 1u);
        EXPECT_NE(host.notices()[0].find(c.notice), std::string::npos) << host.notices()[0];
        RecordingModule recorder(host);
        ASSERT_TRUE(recorder.loaded());
        recorder.Inside(SmallRgb(), [&](ExportParamBlock&) {
            unsigned char buffer[host_api::kIndexedStringBufferBytes];
            host_api::PIZGetIndStringPreferred(recorder.instance(), buffer,
                                               recording_module::kTranslatedKey, 1);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 1)), "English text");
        });
    }
}

TEST_F(PluginLookups, LibraryCallsEnterTheHostsCallLog) {
    std::unique_ptr<Host> host = MakeHost(false);
    RecordingModule recorder(*host);
    ASSERT_TRUE(recorder.loaded());
    // Cleared after the module is loaded, so that only the four calls below are compared.
    host->ClearCalls();
    recorder.Inside(SmallRgb(), [&](ExportParamBlock& b) {
        unsigned char buffer[host_api::kIndexedStringBufferBytes];
        char text[32];
        host_api::InitializePIExpressDialogs(b.basicSuite);
        // Only the call and its arguments matter here, not whether the string exists: the detail
        // is list and index. For PIZLoadString it is the string number alone, without the buffer
        // size.
        host_api::PIZGetIndStringPreferred(recorder.instance(), buffer, 9000, 2);
        host_api::PIZLoadString(recorder.instance(), 3001, text, sizeof(text));
        host_api::DeinitializePIExpressDialogs(b.basicSuite);
    });
    std::vector<std::string> seen;
    // Operation and detail are joined by a space, so an operation without a detail leaves a space
    // at the end of its entry.
    for (const stand_in::CallRecord& record : host->calls())
        seen.push_back(record.operation + " " + record.detail);
    const std::vector<std::string> expected = {
        "plugin.InitializePIExpressDialogs ", "plugin.PIZGetIndStringPreferred 9000/2",
        "plugin.PIZLoadString 3001", "plugin.DeinitializePIExpressDialogs "};
    EXPECT_EQ(seen, expected);
}

TEST_F(HostServices, DialogSupportNeedsABasicSuiteWithAnAcquire) {
    struct DialogCase {
        const char* name;
        ServiceFault basic;
        bool accepted;
    };
    // Setting up dialogs depends on being able to acquire: without the basic suite, or with its
    // first operation null, it is refused. A null release, the second operation, does not prevent
    // it.
    const DialogCase cases[] = {
        {"normal", {}, true},
        {"no basic suite", {ServiceShape::kMissing}, false},
        {"no acquire", {ServiceShape::kMissingOperation, 1}, false},
        {"no release", {ServiceShape::kMissingOperation, 2}, true},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        host_.ClearFaults();
        host_.SetServiceFault("basic", c.basic);
        const int before = host_.accounting().openDialogSupport;
        recorder_.Inside(document_, [&](ExportParamBlock& b) {
            EXPECT_EQ(host_api::InitializePIExpressDialogs(b.basicSuite) == 0, c.accepted);
            // Checked inside the call, between set-up and tear-down, because by the end of the
            // call the count is back where it began.
            EXPECT_EQ(host_.accounting().openDialogSupport, before + (c.accepted ? 1 : 0));
            // Also called after a refused set-up. The count must then stay at its earlier value
            // and not drop below it.
            host_api::DeinitializePIExpressDialogs(b.basicSuite);
        });
        EXPECT_EQ(host_.accounting().openDialogSupport, before);
    }
    host_.ClearFaults();
}

// ---- The command protocol ------------------------------------------------------------------

struct ProtocolCase {
    // A script prepares the module's replies, and the rest is what one command should then look
    // like: the selectors in order, the final result and whether it counts as cancelled.
    const char* name;
    std::function<void(RecordingModule&)> script;
    std::vector<int16_t> selectors;
    int16_t result;
    bool cancelled;
};

TEST_F(HostServices, RunCommandSendsTheSelectorsAHostSends) {
    using namespace host_api;
    // Finish is sent only when all calls before it gave 0. A failure in Prepare, Start or Continue
    // ends the command there with that result. The result kResultContinueEnds from Continue also
    // ends it without Finish, but is reported as cancelled, which the other failures are not.
    const ProtocolCase cases[] = {
        {"Start sends the frame",
         [](RecordingModule&) {},
         {kSelectorPrepare, kSelectorStart, kSelectorFinish},
         0,
         false},
        {"Continue until the rectangle is empty",
         [](RecordingModule& m) { m.Reply(kSelectorStart, 0, true, 3); },
         {kSelectorPrepare, kSelectorStart, kSelectorContinue, kSelectorContinue, kSelectorContinue,
          kSelectorFinish},
         0,
         false},
        {"Continue ends with -128",
         [](RecordingModule& m) {
             // The rectangle must be left non-empty here, or the host would go straight from Start
             // to Finish and the reply set for Continue would never be used.
             m.Reply(kSelectorStart, 0, false);
             m.Reply(kSelectorContinue, kResultContinueEnds);
         },
         {kSelectorPrepare, kSelectorStart, kSelectorContinue},
         kResultContinueEnds,
         true},
        {"Prepare fails",
         [](RecordingModule& m) { m.Reply(kSelectorPrepare, -30900); },
         {kSelectorPrepare},
         -30900,
         false},
        {"Start fails",
         [](RecordingModule& m) { m.Reply(kSelectorStart, 16389, false); },
         {kSelectorPrepare, kSelectorStart},
         16389,
         false},
        {"Continue fails",
         [](RecordingModule& m) {
             m.Reply(kSelectorStart, 0, false);
             m.Reply(kSelectorContinue, -108, false);
         },
         {kSelectorPrepare, kSelectorStart, kSelectorContinue},
         -108,
         false},
        {"Finish fails",
         [](RecordingModule& m) { m.Reply(kSelectorFinish, -1701); },
         {kSelectorPrepare, kSelectorStart, kSelectorFinish},
         -1701,
         false},
    };
    for (const ProtocolCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each row resets the shared module, dropping the replies and the
        // recorded calls of the row before. Without it the failing Prepare of one row would stop
        // the next one as well.
        RecordingModule recorder(host_);
        ASSERT_TRUE(recorder.loaded());
        c.script(recorder);
        const stand_in::CommandOutcome outcome =
            host_.RunCommand(recorder.module(), "ENTRYPOINT2", document_);
        EXPECT_EQ(outcome.selectors, c.selectors);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.cancelled, c.cancelled);
        EXPECT_EQ(outcome.lastSelector, c.selectors.back());
        EXPECT_TRUE(outcome.hostError.empty()) << outcome.hostError;

        const auto calls = recorder.Calls();
        // The module's own record is compared with the host's list, so a selector the host claims
        // to have sent without calling the module is noticed.
        ASSERT_EQ(calls.size(), c.selectors.size());
        for (const auto& call : calls) {
            SCOPED_TRACE(call.selector);
            EXPECT_EQ(call.entryPoint, 2);
            EXPECT_EQ(call.resultOnEntry, 0) << "the host clears the result before every call";
            EXPECT_EQ(call.rows, document_.height);
            EXPECT_EQ(call.columns, document_.width);
            EXPECT_EQ(call.ownerWindow, host_.window());
            EXPECT_TRUE(call.hasBasicSuite);
            // Only Start is checked for the requested area, which must be the whole document: rows
            // 0 to 3 and columns 0 to 4 for the fixture's.
            if (call.selector == kSelectorStart) {
                EXPECT_EQ(call.requested.top, 0);
                EXPECT_EQ(call.requested.left, 0);
                EXPECT_EQ(call.requested.bottom, document_.height);
                EXPECT_EQ(call.requested.right, document_.width);
            }
        }
    }
}

TEST_F(HostServices, TheDataWordOfEachEntryPointLastsAsLongAsTheProcess) {
    using recording_module::kDataWordMark;
    // The two entry points are run one after the other so that a word shared between them would
    // show: the second run would overwrite the first one's mark. Each must keep its own, the mark
    // plus its number.
    host_.RunCommand(recorder_.module(), "ENTRYPOINT1", document_);
    host_.RunCommand(recorder_.module(), "ENTRYPOINT2", document_);
    EXPECT_EQ(host_.dataWord(recorder_.module(), "ENTRYPOINT1"), kDataWordMark + 1);
    EXPECT_EQ(host_.dataWord(recorder_.module(), "ENTRYPOINT2"), kDataWordMark + 2);
    // The first call of each entry point may be the process's first; every later one finds
    // the word as the module left it.
    const auto first = recorder_.Calls();
    // Indexed directly by entry point number, 1 or 2, so slot 0 is unused. The first call of each
    // is skipped because its word depends on whether an earlier test in this process already ran
    // that entry point.
    bool seen[3] = {};
    for (size_t i = 0; i < first.size(); ++i) {
        if (seen[first[i].entryPoint]) {
            EXPECT_EQ(first[i].dataOnEntry, kDataWordMark + first[i].entryPoint) << "call " << i;
        }
        seen[first[i].entryPoint] = true;
    }

    Host secondHost;  // a later host object in the same process, as after a new document
    // Building this recorder resets the module's record, so the first of the later calls belongs
    // to the second host. It must find the word left by the first host, which shows that the word
    // is not kept in the host object.
    RecordingModule again(secondHost);
    ASSERT_TRUE(again.loaded());
    secondHost.RunCommand(again.module(), "ENTRYPOINT1", document_);
    const auto later = again.Calls();
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later[0].dataOnEntry, kDataWordMark + 1);
}

TEST_F(HostServices, AboutGetsTheVisibleHostWindowAndTheBasicSuite) {
    EXPECT_EQ(host_.RunAbout(recorder_.module(), "ENTRYPOINT1"), 0);
    const auto calls = recorder_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].selector, host_api::kSelectorAbout);
    EXPECT_EQ(calls[0].ownerWindow, host_.window());
    EXPECT_TRUE(IsWindowVisible(host_.window()));
    // GetParent also returns the owner of a pop-up window, so null here means that the window has
    // neither a parent nor an owner.
    EXPECT_EQ(GetParent(host_.window()), nullptr) << "a top-level window";
    EXPECT_TRUE(calls[0].hasBasicSuite);
}

TEST_F(HostServices, AModuleThatNeverEmptiesTheRectangleIsStopped) {
    // Neither reply empties the rectangle or fails, so the protocol itself gives no reason to
    // stop. The host has to end the loop on its own, with an error text and a non-zero result, and
    // must not send Finish as if the command had succeeded.
    recorder_.Reply(host_api::kSelectorStart, 0, false);
    recorder_.Reply(host_api::kSelectorContinue, 0, false);
    const stand_in::CommandOutcome outcome =
        host_.RunCommand(recorder_.module(), "ENTRYPOINT1", document_);
    EXPECT_FALSE(outcome.hostError.empty());
    EXPECT_NE(outcome.result, 0);
    EXPECT_NE(outcome.selectors.back(), host_api::kSelectorFinish);
}

TEST_F(HostServices, TheHostRefusesWhatItCannotDescribe) {
    // A document 40000 columns wide is refused before Prepare, which is why both the list of
    // selectors and the module's record are empty.
    const Document tooWide = SmallRgb(40000, 1);
    const stand_in::CommandOutcome outcome =
        host_.RunCommand(recorder_.module(), "ENTRYPOINT1", tooWide);
    EXPECT_FALSE(outcome.hostError.empty());
    EXPECT_TRUE(outcome.selectors.empty());
    EXPECT_TRUE(recorder_.Calls().empty()) << "the module is never called";

    // The document is fine this time and the entry point's name is the problem; the host reports
    // that as an error too.
    const stand_in::CommandOutcome noEntry =
        host_.RunCommand(recorder_.module(), "ENTRYPOINT9", document_);
    EXPECT_FALSE(noEntry.hostError.empty());
}

TEST(HostModules, OnlyFullPathsAreLoaded) {
    Host host;
    test_support::TempDir dir("not-a-module");
    const std::wstring notModule = dir.File(L"Notes.iwe");
    ASSERT_TRUE(test_support::WriteTextFile(notModule, "not a module at all"));
    struct PathCase {
        std::wstring path;
        bool loads;
        const char* reason = "";  // a part of the error, when one is named
    };
    const std::wstring good =
        test_support::BinDirectory() + L"\\TestModules\\" + recording_module::kFileName;
    // Only a full path to an existing module loads. The second row names the module by a relative
    // path and the third by its bare name, and both must be refused rather than searched for. The
    // long path has 3 + 260 + 4 = 267 characters, beyond MAX_PATH. The last file exists but holds
    // plain text, and its error must say so.
    const PathCase cases[] = {
        {good, true},
        {L"TestModules\\RecordingModule.iwe", false},
        {L"RecordingModule.iwe", false},
        {test_support::BinDirectory() + L"\\TestModules\\NoSuchModule.iwe", false},
        {L"C:\\" + std::wstring(MAX_PATH, L'a') + L".iwe", false},
        {notModule, false, "it is not a Windows module, or it is damaged"},
    };
    for (const PathCase& c : cases) {
        // Cut to 80 characters so that the overlong path does not flood the trace.
        SCOPED_TRACE(test_support::Narrow(c.path.substr(0, 80)));
        std::string error;
        auto module = host.LoadModule(c.path, error);
        EXPECT_EQ(module != nullptr, c.loads);
        // Success and an error text exclude each other: the text must be empty when the module
        // loads and filled when it does not.
        EXPECT_EQ(error.empty(), c.loads) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
