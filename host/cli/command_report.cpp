/*
 * Turns the facts of a finished command into the lines and exit status the user gets.
 * FinishFailure looks through the host's call records for the cause of a failed Finish; its text
 * reaches ReportCommand through RunFacts, beside the outcome and the lines already seen.
 * ReportCommand needs no host: it works from those facts, the document, the catalogue entry and
 * the preferences file.
 */
#include "host/cli/command_report.h"

#include <algorithm>

#include "host/cli/document_source.h"
#include "host/cli/result_codes.h"
#include "host/cli/stored_settings.h"
#include "host/cli/verbs.h"
#include "host/registry/descriptor_store.h"
#include "host/registry/preferences_format.h"

namespace command_line {

namespace {

// Right and bottom lie just outside the rectangle, so the size is a plain difference: 10, 20, 110,
// 70 gives "(10,20)-(110,70) 100 x 50".
std::string RectText(const PixelRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ") " +
           std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top);
}

std::string ReadRects(const stand_in::CommandOutcome& outcome) {
    if (outcome.channelReads.empty()) return "source none, destination none (no picture was read)";
    // The first recorded read stands for the whole command; later entries are not shown.
    const host_api::ScaleRects& read = outcome.channelReads.front();
    return "source " + RectText(read.source) + ", destination " + RectText(read.destination);
}

}  // namespace

// A command that reached Finish has sent its frame; Finish stores the settings. When it
// fails, the last failing registry, descriptor or suite call of the module says why.
std::string FinishFailure(const stand_in::Host& host, const stand_in::CommandOutcome& outcome) {
    // A failure in an earlier selector gets no text here, since the message below claims that the
    // frame was already sent.
    if (outcome.lastSelector != host_api::kSelectorFinish || outcome.result == host_api::kResultOk)
        return "";
    const std::vector<stand_in::CallRecord>& calls = host.calls();
    // Searching from the end finds the latest failure. rfind with position 0 matches only at the
    // start, so it tests whether the operation begins with the prefix.
    const auto failed = std::find_if(calls.rbegin(), calls.rend(), [](const auto& call) {
        return call.result != 0 && (call.operation.rfind("registry.", 0) == 0 ||
                                    call.operation.rfind("descriptor.", 0) == 0 ||
                                    call.operation.rfind("basic.", 0) == 0);
    });
    // Finish can fail without a failing call of these three kinds; the report then has the result
    // code alone.
    if (failed == calls.rend()) return "";
    std::string cause = "the host's " + failed->operation + " \"" + failed->detail + "\" gave " +
                        std::to_string(failed->result);
    // An out-of-memory result is explained as a full registry only when the failing call was a
    // registration and the count has reached the limit. Otherwise the general cause, with
    // operation, detail and code, stands.
    const size_t registered = host.DescribeRegistry().size();
    if (failed->operation == "registry.register" &&
        failed->result == stand_in::kDescriptorOutOfMemory &&
        registered >= stand_in::preferences::kMaxDescriptors)
        cause = "the host's descriptor registry is full: it holds " + std::to_string(registered) +
                " descriptors, the most its preferences file keeps";
    return "the frame was sent to the device, but storing the settings failed: " + cause;
}

std::string StoredSettingsLine(const std::wstring& preferencesFile) {
    std::vector<std::string> lines;
    std::string error;
    if (!DescribeStoredSettings(preferencesFile, lines, error) || lines.empty())
        return "unknown (" + error + ")";
    // The prefix is cut only where the line starts with it; a line of another form is returned
    // whole.
    const std::string prefix = "Video Preview: ";
    return lines[0].compare(0, prefix.size(), prefix) == 0 ? lines[0].substr(prefix.size())
                                                           : lines[0];
}

// The order of the lines is fixed: what was seen, the host's error, the storing error, the result,
// the summary, and last a cancelled or failed line. A successful command ends with its summary.
CommandReport ReportCommand(const std::wstring& preferencesFile, const std::wstring& documentName,
                            const stand_in::Document& document, const stand_in::CatalogEntry& entry,
                            const RunFacts& facts) {
    const stand_in::CommandOutcome& outcome = facts.outcome;
    CommandReport report;
    std::vector<std::string>& lines = report.lines;
    lines = facts.seen;
    if (!outcome.hostError.empty()) lines.push_back("error: " + outcome.hostError);
    if (!facts.finishFailure.empty()) lines.push_back("error: " + facts.finishFailure);
    const std::string meaning = MeaningOf(outcome.result);
    lines.push_back("result " + std::to_string(outcome.result) + ": " + meaning);
    lines.push_back("summary: " + Utf8(documentName) + " | " + DescribeDocument(document) + " | " +
                    entry.command.name + " | settings " + StoredSettingsLine(preferencesFile) +
                    " | " + ReadRects(outcome) + " | result " + std::to_string(outcome.result));
    // Success is tested before cancellation, so the cancelled flag counts only when the result is
    // not OK.
    if (outcome.result == host_api::kResultOk) {
        report.exitStatus = kExitSuccess;
    } else if (outcome.cancelled) {
        lines.push_back("cancelled: the dialog was cancelled, so nothing was sent to the device");
        report.exitStatus = kExitCancelled;
    } else {
        lines.push_back("failed: \"" + entry.command.name + "\" ended with " + meaning);
        report.exitStatus = kExitFailure;
    }
    return report;
}

}  // namespace command_line
