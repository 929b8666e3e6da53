// The stand-in host: the Imagewerk side of the export-module protocol, with every service the
// module uses, accounting of what the module leaves live, a log of every call the module
// makes, and fault injection at every operation. The command-line program and the Win32
// tests both drive modules through this class.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/base/call_gate.h"
#include "host/base/host_limits.h"
#include "host/core/loaded_module.h"
#include "host/document/document.h"
#include "interface/host_interface.h"

namespace stand_in {

// One entry-point call the host made, and where its time went.
struct StepRecord {
    int16_t selector = 0;
    int16_t result = 0;
    double seconds = 0;        // the whole call
    double hostSeconds = 0;    // inside the host's services and PLUGIN.dll (the call records)
    double modalSeconds = 0;   // while a dialog or message box of the module was open
    double deviceSeconds = 0;  // inside the device library, as the device clock tells
    // What the module did itself.
    double ModuleSeconds() const { return seconds - hostSeconds - modalSeconds - deviceSeconds; }
};

// The steps of one selector taken together (a command sends each but Continue once).
StepRecord StepTotal(const std::vector<StepRecord>& steps, int16_t selector);
// Seconds inside the calls made in one step whose operation names start with `prefix`
// ("channel.", "buffer.").
double CallSeconds(const std::vector<CallRecord>& calls, int16_t step, const std::string& prefix);

// Cumulative seconds inside the device library, as a device that measures itself reports it.
using DeviceClock = std::function<double()>;

// A service the host offers in a deliberately unusable shape. The basic suite and the suites it
// hands out have no header: for them a wrong version or a short count makes the acquire refuse
// the suite, and a missing operation is a null entry in the table handed out.
enum class ServiceShape {
    kNormal,
    kMissing,           // the parameter block holds null
    kWrongVersion,      // version field off by one
    kShortCount,        // operation count below what the module needs
    kMissingOperation,  // one operation pointer is null (named by missingOperation)
};

struct ServiceFault {
    ServiceShape shape = ServiceShape::kNormal;
    int missingOperation = 0;  // 1-based position, for kMissingOperation
};

struct Accounting {
    int liveHandles = 0;
    int liveBuffers = 0;
    int lockedBuffers = 0;  // locks without unlocks
    int lockedHandles = 0;
    int liveDescriptors = 0;      // descriptors made by the module and not freed
    int acquiredSuites = 0;       // acquires without releases
    int64_t peakBufferBytes = 0;  // most bytes live at once since the last command began
    int64_t liveBufferBytes = 0;
    // Host handles are process-wide, like the data words that keep them: liveHandles counts
    // every one in the process, heldInDataWords those a data word holds (the state blocks).
    int heldInDataWords = 0;
    int openDialogSupport = 0;  // InitializePIExpressDialogs without Deinitialize
};

struct HostOptions {
    std::wstring preferencesFile;  // empty: the registry is not persisted
    std::wstring dictionaryFile;   // empty: default texts of localisation keys
    bool showWindow = true;        // the host window is a real, visible top-level window
    // A real host's buffers hold whatever their memory held before; 0 to 255 gives every new
    // buffer that byte, so a test can see what a module reads without writing. -1: zeroed.
    int newBufferFill = -1;
    // A host may give no address for a buffer of no bytes: its lock then gives null and counts
    // no lock.
    bool nullForEmptyLocks = false;
};

// One export command found in a module's registration resources.
struct ExportCommand {
    std::string name;        // "Video Preview...", resolved from the localisable name
    std::string entryPoint;  // "ENTRYPOINT1"
    std::string enablingRule;
    std::vector<int32_t> enabledModes;
};

struct CommandOutcome {
    int16_t result = 0;              // the host result of the call that ended the command
    int16_t lastSelector = 0;        // the selector of that call
    bool cancelled = false;          // ended with -128 (or Continue after Cancel)
    std::vector<int16_t> selectors;  // every selector sent, in order
    host_api::RequestRect requestedAfterStart{};
    Accounting after;       // what the module left live once the command ended
    std::string hostError;  // set when the host itself could not run the command
    // Source and destination rectangles of each channel the module had the host read.
    std::vector<host_api::ScaleRects> channelReads;
};

// Codes the host itself gives.
constexpr int16_t kHostResultNotRun = -30000;  // the host could not run the command at all

class Host {
public:
    explicit Host(const HostOptions& options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HWND window() const;

    // Modules: loaded with LoadLibrary from the given path (the plug-ins folder's copy).
    std::shared_ptr<LoadedModule> LoadModule(const std::wstring& path, std::string& error);

    // Runs one command the host's way: result := 0 before every call; the requested
    // rectangle set to the whole document before Start; Prepare, Start, then Continue while
    // the result is 0 and the rectangle is not empty, then Finish when the result is still 0.
    CommandOutcome RunCommand(LoadedModule& module, const std::string& entryPoint,
                              const Document& document);
    // The About selector with an AboutParamBlock; returns the result (untouched: 0).
    int16_t RunAbout(LoadedModule& module, const std::string& entryPoint);
    // One raw call, for selector-sequence tests: the document stays attached between calls.
    int16_t Call(LoadedModule& module, const std::string& entryPoint, int16_t selector,
                 const Document& document);

    // The parameter block of the next calls, for tests that need to edit fields directly.
    host_api::ExportParamBlock& paramBlock();

    // Fault injection and service shapes; cleared with ClearFaults.
    void SetServiceFault(
        const std::string& service,
        const ServiceFault&
            fault);  // "handle",
                     // "buffer", "property", "channel", "basic", "registry", "descriptor", and
                     // "document" (kMissing: the parameter block holds no document description)
    void AddCallFault(const CallFault& fault);
    void ClearFaults();

    // Accounting, the log of the module's calls and the log of the host's steps (entry-point
    // calls); ClearCalls empties both.
    Accounting accounting() const;
    const std::vector<CallRecord>& calls() const;
    const std::vector<StepRecord>& steps() const;
    void ClearCalls();

    // The data word the host keeps for a module's entry point (0 before the first call).
    intptr_t dataWord(const LoadedModule& module, const std::string& entryPoint) const;

    // Stores what this host's modules changed in the persistent registry in the preferences
    // file now, instead of when the host ends. False and the cause when it cannot.
    bool SavePreferences(std::string& error);

    // What the host had to report on its own (an unreadable dictionary or preferences file).
    const std::vector<std::string>& notices() const;

    // Where the host learns the time spent inside the device library; none by default, and
    // the device's time is then part of the module's.
    void SetDeviceClock(DeviceClock clock);

    // Descriptor registry access for tests and the command line.
    std::map<std::string, std::string> DescribeRegistry() const;  // key -> readable text
    void ResetRegistry();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace stand_in
