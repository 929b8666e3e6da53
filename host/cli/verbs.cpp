#include "host/cli/verbs.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "common/dictionary.h"
#include "host/catalog/catalog.h"
#include "host/catalog/enabling_rule.h"
#include "host/cli/catalog_reading.h"
#include "host/cli/command_report.h"
#include "host/cli/device_log_lines.h"
#include "host/cli/document_source.h"
#include "host/cli/export_session.h"
#include "host/cli/help_text.h"
#include "host/cli/open_windows.h"
#include "host/cli/result_codes.h"
#include "host/cli/scripted_user.h"
#include "host/cli/stored_settings.h"
#include "host/core/host.h"
#include "host/document/test_card.h"
#include "host/registry/preferences_format.h"
#include "host/registry/shared_preferences.h"

namespace command_line {

namespace {

// Returns the failure status so that a caller can print the cause and leave in one statement.
int Fail(const std::string& cause) {
    std::printf("error: %s\n", cause.c_str());
    return kExitFailure;
}

std::string OfferedModes(const stand_in::ExportCommand& command) {
    std::string modes;
    for (int32_t mode : command.enabledModes) modes += (modes.empty() ? "" : ", ") + ModeName(mode);
    return modes;
}

bool FindNamedCommand(const Options& options, const stand_in::Catalog& catalog,
                      const stand_in::CatalogEntry*& entry, std::string& error) {
    if (options.operands.size() != 1) {
        error = "name one command, such as \"Send Video Preview to Device\"";
        return false;
    }
    const std::string name = Utf8(options.operands[0]);
    const std::vector<const stand_in::CatalogEntry*> offering =
        stand_in::FindCommands(catalog, name);
    if (offering.empty()) {
        error = "there is no export command \"" + name + "\" in " + Utf8(options.pluginsFolder) +
                " (imagewerk-host list shows those there are)";
        return false;
    }
    entry = offering.front();
    if (offering.size() > 1)
        std::printf("notice: \"%s\" is offered by %zu modules; this run uses the first, %s\n",
                    name.c_str(), offering.size(), Utf8(entry->modulePath).c_str());
    return true;
}

// shownAspect: the aspect the dialog will open with.
std::optional<DialogScript> ScriptFor(const Options& options, uint8_t shownAspect,
                                      std::string& error) {
    // An empty script text is valid and leaves the choices unset, so the dialog is confirmed as it
    // opens.
    DialogScript script;
    script.picturePath = options.dialogPicture;
    if (!ParseDialogScript(options.dialogScript, shownAspect, script, error)) return std::nullopt;
    return script;
}

// The preferences file must be a plain file that can be read and written, or none yet, since
// the command ends by storing its settings; a damaged one is the host's to report and keep
// aside.
bool CheckPreferencesFile(const Options& options, std::string& error) {
    const stand_in::preferences::FileReading reading =
        stand_in::preferences::ReadPreferencesFile(options.preferencesFile);
    using stand_in::preferences::FileState;
    if (reading.readOnly) {
        error = "the preferences file " + Utf8(options.preferencesFile) + " " +
                stand_in::preferences::kReadOnlyProblem;
        return false;
    }
    if (reading.state == FileState::kRead || reading.state == FileState::kAbsent ||
        reading.state == FileState::kDamaged)
        return true;
    error = stand_in::preferences::DescribeFileProblem(options.preferencesFile, reading);
    return false;
}

// What the host met when it started, such as a damaged preferences file it kept aside.
void PrintNotices(const stand_in::Host& host) {
    for (const std::string& notice : host.notices()) std::printf("notice: %s\n", notice.c_str());
}

// --stay-open: the monitor window stays up until it is closed; with the monitor off there
// is none to wait for.
void StayOpen(HWND hostWindow) {
    if (!AnyWindowOpen(hostWindow)) {
        std::printf(
            "--stay-open: nothing to wait for: no window is open (the device's monitor is off)\n");
        return;
    }
    std::printf("close the device's monitor window to end\n");
    ServeWindowsUntilClosed(hostWindow);
}

// What a failed save of the preferences file makes of the command's exit status.
int WithSave(int status, bool saved, const std::string& error) {
    // A failed save turns any status into a failure, even that of a command that succeeded or was
    // cancelled.
    if (saved) return status;
    std::printf("error: the settings were not stored: %s\n", error.c_str());
    return kExitFailure;
}

}  // namespace

int ListCommands(const Options& options) {
    const stand_in::Catalog catalog = ReadCatalog(options);
    if (catalog.entries.empty())
        return Fail("there are no export commands in " + Utf8(options.pluginsFolder));
    for (const stand_in::CatalogEntry& entry : catalog.entries) {
        const std::vector<const stand_in::CatalogEntry*> offering =
            stand_in::FindCommands(catalog, entry.command.name);
        if (offering.front() != &entry) continue;  // listed with the first module offering it
        std::printf("\"%s\"  (%s in %s, PIPL %s)\n", entry.command.name.c_str(),
                    entry.command.entryPoint.c_str(), Utf8(entry.modulePath).c_str(),
                    entry.resource.c_str());
        std::printf("    offered for: %s\n    rule: %s\n", OfferedModes(entry.command).c_str(),
                    entry.command.enablingRule.c_str());
        for (size_t i = 1; i < offering.size(); ++i)
            std::printf("    also offered by: %s, PIPL %s (run uses the first module above)\n",
                        Utf8(offering[i]->modulePath).c_str(), offering[i]->resource.c_str());
    }
    return kExitSuccess;
}

int RunNamedCommand(const Options& options) {
    std::string error;
    if (!CheckPreferencesFile(options, error)) return Fail(error);
    const stand_in::Catalog catalog = ReadCatalog(options);
    const stand_in::CatalogEntry* entry = nullptr;
    if (!FindNamedCommand(options, catalog, entry, error)) return Fail(error);
    stand_in::Document document;
    if (!OpenDocument(options.document, document, error)) return Fail(error);
    if (!options.pixelAspect.empty() &&
        !ParsePixelAspect(options.pixelAspect, document.pixelAspect, error))
        return Fail(error);
    if (!stand_in::IsOfferedFor(entry->command, document.mode))
        return Fail("\"" + entry->command.name + "\" is not offered for " +
                    ModeName(document.mode) + " documents, only for " +
                    OfferedModes(entry->command));
    // The whole command line is checked before anything is stored, and only a command that
    // will run changes what is stored.
    StoredSettingValues stored{};
    if (!StoredSettingsAfter(options.preferencesFile, options.settings, stored, error))
        return Fail(error);
    std::optional<DialogScript> script = ScriptFor(options, stored.aspectRatio, error);
    if (!script) return Fail(error);
    if (!options.settings.empty() &&
        !ChangeStoredSettings(options.preferencesFile, options.settings, error))
        return Fail(error);
    std::printf("document: %s (%s)\n", Utf8(options.document).c_str(),
                DescribeDocument(document).c_str());
    if (!document.note.empty()) std::printf("notice: %s\n", document.note.c_str());
    SendOutcome sent;
    {
        ExportSession session(options);
        for (const std::string& notice : session.notices())
            std::printf("notice: %s\n", notice.c_str());
        if (!session.Send(*entry, document, options.document, options.scripted ? &*script : nullptr,
                          sent, error))
            return Fail(error);
        for (const std::string& line : sent.deviceLines) std::printf("%s\n", line.c_str());
        if (options.stayOpen) StayOpen(session.hostWindow());
    }
    for (const std::string& line : sent.report.lines) std::printf("%s\n", line.c_str());
    return WithSave(sent.report.exitStatus, sent.saveError.empty(), sent.saveError);
}

int ShowAbout(const Options& options) {
    std::string error;
    if (!CheckPreferencesFile(options, error)) return Fail(error);
    const stand_in::Catalog catalog = ReadCatalog(options);
    const stand_in::CatalogEntry* entry = nullptr;
    if (!FindNamedCommand(options, catalog, entry, error)) return Fail(error);
    stand_in::Host host(HostOptionsFor(options));
    PrintNotices(host);
    auto module = host.LoadModule(entry->modulePath, error);
    if (!module) return Fail(error);
    std::unique_ptr<ScriptedUser> user;
    if (options.scripted) user = std::make_unique<ScriptedUser>(DialogScript{});
    const DeviceLogLines deviceLog(entry->modulePath);
    const int16_t result = host.RunAbout(*module, entry->command.entryPoint);
    deviceLog.PrintNew();
    if (user)
        for (const std::string& line : user->report()) std::printf("%s\n", line.c_str());
    // The about box sends no frame, so the result is not read as a command's.
    std::printf("result %d: %s\n", result,
                result == host_api::kResultOk ? "success: the about box was shown"
                                              : MeaningOf(result).c_str());
    std::string saveError;
    const bool saved = host.SavePreferences(saveError);
    return WithSave(result == host_api::kResultOk ? kExitSuccess : kExitFailure, saved, saveError);
}

int HandleSettings(const Options& options) {
    const std::string action = options.operands.empty() ? "show" : Utf8(options.operands[0]);
    std::string error;
    if (action == "show") {
        std::vector<std::string> lines;
        if (!DescribeStoredSettings(options.preferencesFile, lines, error)) return Fail(error);
        std::printf("preferences file: %s\n", Utf8(options.preferencesFile).c_str());
        for (const std::string& line : lines) std::printf("%s\n", line.c_str());
        return kExitSuccess;
    }
    if (action == "reset") {
        std::wstring keptAside;
        if (!ResetStoredSettings(options.preferencesFile, keptAside, error)) return Fail(error);
        if (!keptAside.empty())
            std::printf("the preferences file %s was damaged; it was kept as %s\n",
                        Utf8(options.preferencesFile).c_str(), Utf8(keptAside).c_str());
        std::printf("the Video Preview settings are reset to the defaults\n");
        return kExitSuccess;
    }
    if (action == "set") {
        std::vector<std::string> assignments = options.settings;
        for (size_t i = 1; i < options.operands.size(); ++i)
            assignments.push_back(Utf8(options.operands[i]));
        if (assignments.empty()) return Fail("settings set needs at least one KEY=VALUE");
        if (!ChangeStoredSettings(options.preferencesFile, assignments, error)) return Fail(error);
        std::printf("Video Preview: %s\n", StoredSettingsLine(options.preferencesFile).c_str());
        return kExitSuccess;
    }
    return Fail("settings takes show, reset or set, not \"" + action + "\"");
}

int ListTestCards() {
    for (const stand_in::TestCardRecipe& recipe : stand_in::StandardTestCards()) {
        // Filled with just the shape of the card, so the listing does not have to draw any
        // picture.
        stand_in::Document shape;
        shape.mode = recipe.mode;
        shape.width = recipe.width;
        shape.height = recipe.height;
        shape.pixelAspect = recipe.pixelAspect;
        // One sample is enough to make the transparency non-empty.
        if (recipe.transparency) shape.transparency.assign(1, 0);
        std::printf("card:%-24s %s\n", recipe.name.c_str(), DescribeDocument(shape).c_str());
    }
    return kExitSuccess;
}

int PrintResultCodes() {
    // The width of 6 fits the longest 16-bit code, -32768, so the meanings line up.
    for (const ResultMeaning& entry : ResultCodeTable())
        std::printf("  %6d  %s\n", entry.code, entry.meaning);
    return kExitSuccess;
}

int PrintHelp() {
    // Written with fputs because a percent sign in the text would be taken as a format by printf.
    // The table of codes follows from the same source that MeaningOf's users see described, so
    // help ends with the status of PrintResultCodes.
    std::fputs(kHelpText, stdout);
    return PrintResultCodes();
}

}  // namespace command_line
