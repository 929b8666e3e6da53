#include "host/core/host.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/dictionary.h"
#include "host/core/basic_suite.h"
#include "host/core/buffer_service.h"
#include "host/base/call_gate.h"
#include "host/core/channel_service.h"
#include "host/core/handle_service.h"
#include "host/core/host_session.h"
#include "host/core/host_window.h"
#include "host/core/property_service.h"
#include "host/registry/descriptor_store.h"
#include "interface/plugin_control.h"

namespace stand_in {

namespace {

// Attach checks both sides against this limit and then casts them to int16_t. A higher limit would
// let 40000 through and turn it into -25536.
static_assert(kLargestDocumentSide == INT16_MAX, "rows and columns travel as 16-bit values");
// A module that keeps answering 0 without emptying the rectangle would hold the host
// forever; a host gives up after this many Continue calls.
constexpr int kMostContinueCalls = 10000;
// The host reads the field the module clears at Prepare; it starts out set.
constexpr int32_t kPrepareFieldBeforePrepare = 1;

// The names SetServiceFault accepts; any other name throws there, so a misspelt service does not
// pass unnoticed.
const char* const kServiceNames[] = {"handle", "buffer",   "property",   "channel",
                                     "basic",  "registry", "descriptor", "document"};

// No exception leaves this callback, since its caller is on the other side of a library boundary.
// When recording the call throws, 0 lets the operation go ahead as if no fault were set.
int32_t HOSTAPI GateEnter(const char* operation, const char* detail, int32_t* failCode) {
    try {
        const GateDecision decision = EnterCall(operation, detail ? detail : "");
        if (failCode) *failCode = decision.code;
        return decision.fail;
    } catch (...) {
        return 0;
    }
}

void HOSTAPI GateNote(int32_t result) {
    try {
        NoteResult(result);
    } catch (...) {
    }
}

const PluginCallGate kPluginGate = {GateEnter, GateNote};

bool IsEmpty(const host_api::RequestRect& rect) {
    return rect.bottom <= rect.top || rect.right <= rect.left;
}

// Lets only the last host to end remove the call gate and the dictionary.
int hostsAlive = 0;

}  // namespace

// Derives from Session so that a service called during Send reaches this host's binding and
// channel reads through CurrentSession. The parameter block lives as long as the host, so fields
// that Attach does not fill carry over from one call to the next.
struct Host::Impl : Session {
    explicit Impl(const HostOptions& hostOptions)
        : options(hostOptions), window(hostOptions.showWindow) {}

    HostOptions options;
    HostWindow window;
    host_api::PlatformData platform{};
    host_api::ExportParamBlock block{};
    host_api::AboutParamBlock about{};
    DescriptorStore store;
    ShapedTable handleTable, bufferTable, propertyTable, channelTable, basicTable;
    std::vector<std::string> notices;
    std::vector<StepRecord> steps;
    DeviceClock deviceClock;
    bool preferencesSaved = false;  // by SavePreferences: the end of the host saves nothing

    // Asked for anew by each Attach and RunAbout with the fault then in force, so a fault set
    // between calls reaches the next one.
    const host_api::BasicSuite* ShapedBasicSuite() {
        return ShapeTable(basicTable, BasicSuiteTable(), TableLayout::kHeadless, ShapeOf("basic"));
    }

    // Fills the parameter block from the document, with every service in its current shape.
    bool Attach(const Document& document, std::string& error) {
        // Checked before anything is written, so a refused document leaves the earlier binding and
        // block as they were. A side of 0 is accepted.
        if (document.width < 0 || document.height < 0 || document.width > kLargestDocumentSide ||
            document.height > kLargestDocumentSide) {
            error = "the document is " + std::to_string(document.width) + " x " +
                    std::to_string(document.height) + "; the host handles 0 to " +
                    std::to_string(kLargestDocumentSide) + " per side";
            return false;
        }
        binding.Bind(document);
        block.rows = int16_t(document.height);
        block.columns = int16_t(document.width);
        std::memcpy(block.redLUT, document.palette[0], sizeof(block.redLUT));
        std::memcpy(block.greenLUT, document.palette[1], sizeof(block.greenLUT));
        std::memcpy(block.blueLUT, document.palette[2], sizeof(block.blueLUT));
        block.platform = &platform;
        // The block declares its service fields as pointers to non-const, hence the casts here and
        // below.
        block.handleProcs = const_cast<host_api::HandleProcs*>(
            ShapeTable(handleTable, HandleService(), TableLayout::kHeader, ShapeOf("handle")));
        block.bufferProcs = const_cast<host_api::BufferProcs*>(
            ShapeTable(bufferTable, BufferService(), TableLayout::kHeader, ShapeOf("buffer")));
        block.propertyProcs = const_cast<host_api::PropertyProcs*>(ShapeTable(
            propertyTable, PropertyService(), TableLayout::kHeader, ShapeOf("property")));
        block.channelPortProcs = const_cast<host_api::ChannelPortProcs*>(ShapeTable(
            channelTable, ChannelPortService(), TableLayout::kHeader, ShapeOf("channel")));
        // The description has no operation table to alter, so kMissing is the one shape that has
        // an effect on it.
        const bool describes = ShapeOf("document").shape != ServiceShape::kMissing;
        block.documentInfo = describes ? binding.description() : nullptr;
        block.basicSuite = ShapedBasicSuite();
        return true;
    }

    // Height goes before width: a document 640 wide and 480 high gives 0, 0, 480, 640. The casts
    // rely on the range check in Attach, which must have accepted the document first.
    void RequestWholeDocument(const Document& document) {
        block.requested =
            host_api::RequestRect{0, 0, int16_t(document.height), int16_t(document.width)};
    }

    // Makes one entry-point call and adds a step record for it. A missing entry point returns
    // kHostResultNotRun and adds no step. The result starts at 0, so a module that never writes it
    // counts as successful.
    int16_t Send(LoadedModule& module, const std::string& entryPoint, int16_t selector,
                 void* paramBlock) {
        host_api::EntryPoint entry = module.Find(entryPoint);
        if (!entry) return kHostResultNotRun;
        int16_t result = 0;
        // Both must be in place before the call, because the module calls back into the services
        // from inside it; they end when this function returns.
        CurrentSessionScope scope(*this);
        ServingStore serving(store);
        // Marks the end of the log before the call, so only entries added during it are summed:
        // with 5 entries before and 8 after, 5 to 7 count.
        const size_t firstCall = GateLog().size();
        // The modal and device times are running totals, so the step keeps the difference of two
        // readings: 2.5 before and 4.0 after gives 1.5 seconds.
        const double modalBefore = window.modalSeconds();
        const double deviceBefore = deviceClock ? deviceClock() : 0;
        SetGateStep(selector);
        const auto began = std::chrono::steady_clock::now();
        // The module receives the address of its data word, so a value it stores there is found
        // again by the next call for the same path and entry point.
        entry(selector, paramBlock, DataWordFor(module.path(), entryPoint), &result);
        StepRecord step;
        step.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        SetGateStep(-1);
        step.selector = selector;
        step.result = result;
        for (size_t i = firstCall; i < GateLog().size(); ++i)
            step.hostSeconds += GateLog()[i].seconds;
        step.modalSeconds = window.modalSeconds() - modalBefore;
        if (deviceClock) step.deviceSeconds = deviceClock() - deviceBefore;
        steps.push_back(step);
        return result;
    }
};

Host::Host(const HostOptions& options) : impl_(std::make_unique<Impl>(options)) {
    // Checked before hostsAlive is raised: a constructor that throws gets no destructor call, so
    // an earlier increment would never be taken back.
    if (!impl_->window.handle())
        throw std::runtime_error(
            "cannot create the host window: the host needs a display (under Wine, DISPLAY must "
            "name a running X server, such as Xvfb's)");
    ++hostsAlive;
    impl_->platform.hostWindow = impl_->window.handle();
    impl_->block.prepareField = kPrepareFieldBeforePrepare;
    ClearGateLog();
    ClearGateFaults();
    PluginControl_SetCallGate(&kPluginGate);
    SetNewBufferFill(options.newBufferFill);
    SetNullForEmptyLocks(options.nullForEmptyLocks);
    // A dictionary or preferences file that cannot be read becomes a notice and does not stop the
    // host from starting.
    const int32_t dictionary = PluginControl_SetDictionary(options.dictionaryFile.c_str());
    if (dictionary != common::kDictionaryRead)
        impl_->notices.push_back(common::DescribeDictionaryReading(dictionary) +
                                 "; texts stay in English");
    std::string report;
    if (!options.preferencesFile.empty() && !impl_->store.Load(options.preferencesFile, report))
        impl_->notices.push_back(report);
}

// A destructor cannot return an error, so a failed save goes to stderr. The buffer reset runs at
// the end of each host, while the gate and dictionary stay until the last one ends, since another
// host may still use them.
Host::~Host() {
    if (!impl_->options.preferencesFile.empty() && !impl_->preferencesSaved) {
        std::string error;
        if (!impl_->store.Save(impl_->options.preferencesFile, error))
            std::fprintf(stderr, "imagewerk host: preferences not saved: %s\n", error.c_str());
    }
    FreeAllBuffers();
    SetNewBufferFill(-1);
    SetNullForEmptyLocks(false);
    if (--hostsAlive == 0) {
        PluginControl_SetCallGate(nullptr);
        PluginControl_SetDictionary(nullptr);
    }
}

HWND Host::window() const { return impl_->window.handle(); }

bool Host::SavePreferences(std::string& error) {
    // Set before the save is tried, so the destructor does not repeat a save that failed; the
    // caller already has the cause.
    impl_->preferencesSaved = true;
    return impl_->options.preferencesFile.empty() ||
           impl_->store.Save(impl_->options.preferencesFile, error);
}

std::shared_ptr<LoadedModule> Host::LoadModule(const std::wstring& path, std::string& error) {
    return LoadModuleFile(path, error);
}

// Any result other than 0 stops the sequence, and that result and its selector stay in the
// outcome. A module that empties the rectangle during its second Continue gets Prepare, Start,
// Continue, Continue, Finish.
CommandOutcome Host::RunCommand(LoadedModule& module, const std::string& entryPoint,
                                const Document& document) {
    CommandOutcome outcome;
    // Cleared here, with the buffer peak restarted, so that both cover this command alone.
    impl_->channelReads.clear();
    RestartBufferPeak();
    auto send = [&](int16_t selector) {
        outcome.selectors.push_back(selector);
        outcome.lastSelector = selector;
        outcome.result = impl_->Send(module, entryPoint, selector, &impl_->block);
        return outcome.result == 0;
    };
    if (!module.Find(entryPoint)) {
        outcome.result = kHostResultNotRun;
        outcome.hostError = "the module has no entry point " + entryPoint;
    } else if (!impl_->Attach(document, outcome.hostError)) {
        outcome.result = kHostResultNotRun;
    } else if (send(host_api::kSelectorPrepare)) {
        // Set after Prepare, so whatever the module wrote there during Prepare is overwritten
        // before Start.
        impl_->RequestWholeDocument(document);
        const bool started = send(host_api::kSelectorStart);
        // Copied before a Continue can change the rectangle, and also when Start failed.
        outcome.requestedAfterStart = impl_->block.requested;
        bool going = started;
        // A rectangle already empty after Start skips Continue and goes straight to Finish.
        for (int continues = 0; going && !IsEmpty(impl_->block.requested); ++continues) {
            // Reached once kMostContinueCalls calls have all returned 0 with the rectangle still
            // not empty. Clearing going ends the loop and also keeps Finish from being sent.
            if (continues == kMostContinueCalls) {
                outcome.hostError = "the module never emptied the requested rectangle";
                outcome.result = kHostResultNotRun;
                going = false;
            } else {
                going = send(host_api::kSelectorContinue);
            }
        }
        if (going) send(host_api::kSelectorFinish);
    }
    outcome.cancelled = outcome.result == host_api::kResultContinueEnds;
    outcome.after = accounting();
    outcome.channelReads = impl_->channelReads;
    return outcome;
}

// Uses its own block and needs no Attach, so no document is required.
int16_t Host::RunAbout(LoadedModule& module, const std::string& entryPoint) {
    impl_->about.platform = &impl_->platform;
    impl_->about.basicSuite = impl_->ShapedBasicSuite();
    return impl_->Send(module, entryPoint, host_api::kSelectorAbout, &impl_->about);
}

// Attaches again on each call, which replaces the nodes and ports, so a module must take them from
// the block each time. The rectangle is set for Start alone; for other selectors it stays as the
// module or the test left it.
int16_t Host::Call(LoadedModule& module, const std::string& entryPoint, int16_t selector,
                   const Document& document) {
    std::string error;
    if (!impl_->Attach(document, error)) return kHostResultNotRun;
    if (selector == host_api::kSelectorStart) impl_->RequestWholeDocument(document);
    return impl_->Send(module, entryPoint, selector, &impl_->block);
}

// Edits to fields that Attach fills, such as rows, the colour tables and the service pointers, are
// overwritten by the next Call or RunCommand.
host_api::ExportParamBlock& Host::paramBlock() { return impl_->block; }

void Host::SetServiceFault(const std::string& service, const ServiceFault& fault) {
    for (const char* name : kServiceNames) {
        if (service == name) {
            impl_->shapes[service] = fault;
            return;
        }
    }
    throw std::invalid_argument("no host service is called " + service);
}

void Host::AddCallFault(const CallFault& fault) { AddGateFault(fault); }

void Host::ClearFaults() {
    impl_->shapes.clear();
    ClearGateFaults();
}

Accounting Host::accounting() const {
    Accounting counts;
    counts.liveHandles = LiveHandleCount();
    counts.lockedHandles = LockedHandleCount();
    const BufferCounts buffers = CountBuffers();
    counts.liveBuffers = buffers.live;
    counts.lockedBuffers = buffers.locks;
    counts.liveBufferBytes = buffers.liveBytes;
    counts.peakBufferBytes = buffers.peakBytes;
    counts.liveDescriptors = impl_->store.liveDescriptors();
    counts.acquiredSuites = impl_->AcquiredSuiteCount();
    // A data word can hold any value the module chose, so it is only looked up by address; a 0 or
    // a plain number matches no live handle and adds nothing.
    for (intptr_t word : HeldDataWords())
        if (IsLiveHandle(reinterpret_cast<void*>(word))) ++counts.heldInDataWords;
    counts.openDialogSupport = PluginControl_OpenDialogSupport();
    return counts;
}

const std::vector<CallRecord>& Host::calls() const { return GateLog(); }

StepRecord StepTotal(const std::vector<StepRecord>& steps, int16_t selector) {
    StepRecord total;
    total.selector = selector;
    for (const StepRecord& step : steps) {
        if (step.selector != selector) continue;
        total.result = step.result;
        total.seconds += step.seconds;
        total.hostSeconds += step.hostSeconds;
        total.modalSeconds += step.modalSeconds;
        total.deviceSeconds += step.deviceSeconds;
    }
    return total;
}

double CallSeconds(const std::vector<CallRecord>& calls, int16_t step, const std::string& prefix) {
    double seconds = 0;
    for (const CallRecord& call : calls)
        if (call.step == step && call.operation.compare(0, prefix.size(), prefix) == 0)
            seconds += call.seconds;
    return seconds;
}

const std::vector<StepRecord>& Host::steps() const { return impl_->steps; }

void Host::ClearCalls() {
    ClearGateLog();
    impl_->steps.clear();
}

intptr_t Host::dataWord(const LoadedModule& module, const std::string& entryPoint) const {
    return *DataWordFor(module.path(), entryPoint);
}

const std::vector<std::string>& Host::notices() const { return impl_->notices; }

// An empty function turns device timing off again, because Send tests the clock before each
// reading.
void Host::SetDeviceClock(DeviceClock clock) { impl_->deviceClock = std::move(clock); }

std::map<std::string, std::string> Host::DescribeRegistry() const {
    return impl_->store.Describe();
}

void Host::ResetRegistry() { impl_->store.Reset(); }

}  // namespace stand_in
