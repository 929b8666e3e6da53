#include "host/cli/export_session.h"

#include "host/cli/device_log_lines.h"

namespace command_line {

stand_in::HostOptions HostOptionsFor(const Options& options, bool hostWindowShown) {
    stand_in::HostOptions host;
    host.showWindow = hostWindowShown;
    host.preferencesFile = options.preferencesFile;
    host.dictionaryFile = options.dictionaryFile;
    return host;
}

ExportSession::ExportSession(const Options& options, bool hostWindowShown)
    : preferencesFile_(options.preferencesFile), host_(HostOptionsFor(options, hostWindowShown)) {}

// The modules go before the host: a module is unloaded while the host's services still stand.
ExportSession::~ExportSession() { modules_.clear(); }

std::shared_ptr<stand_in::LoadedModule> ExportSession::ModuleFor(const std::wstring& path,
                                                                 std::string& error) {
    auto found = modules_.find(path);
    if (found != modules_.end()) return found->second;
    std::shared_ptr<stand_in::LoadedModule> module = host_.LoadModule(path, error);
    if (module) modules_[path] = module;
    return module;
}

bool ExportSession::Send(const stand_in::CatalogEntry& entry, const stand_in::Document& document,
                         const std::wstring& documentName, const DialogScript* script,
                         SendOutcome& outcome, std::string& error) {
    std::shared_ptr<stand_in::LoadedModule> module = ModuleFor(entry.modulePath, error);
    if (!module) return false;
    RunFacts facts;
    {
        std::unique_ptr<ScriptedUser> user;
        if (script) user = std::make_unique<ScriptedUser>(*script);
        const DeviceLogLines deviceLog(entry.modulePath);
        host_.ClearCalls();
        facts.outcome = host_.RunCommand(*module, entry.command.entryPoint, document);
        outcome.deviceLines = deviceLog.NewLines();
        facts.finishFailure = FinishFailure(host_, facts.outcome);
        if (user) facts.seen = user->report();
    }
    if (!host_.SavePreferences(outcome.saveError) && outcome.saveError.empty())
        outcome.saveError = "the preferences file could not be written";
    outcome.result = facts.outcome.result;
    outcome.report = ReportCommand(preferencesFile_, documentName, document, entry, facts);
    return true;
}

}  // namespace command_line
