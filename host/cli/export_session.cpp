#include "host/cli/export_session.h"

#include "common/utf8_text.h"
#include "host/cli/device_log_lines.h"
#include "interface/device_library.h"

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

namespace command_line {

std::vector<std::string> ExportSession::StopDevices() {
    std::vector<std::string> lines;
    for (const auto& loaded : modules_) {
        const std::wstring& modulePath = loaded.first;
        const size_t slash = modulePath.find_last_of(L"\\/");
        const std::wstring library =
            modulePath.substr(0, slash + 1) +
            common::Wide(device_api::kLibraryFileName).value_or(L"FireWire.dll");
        // Only a library the module has loaded: the host never loads one itself.
        const HMODULE device = GetModuleHandleW(library.c_str());
        if (!device) continue;
        const auto terminate = reinterpret_cast<device_api::TerminateFn>(
            reinterpret_cast<void*>(GetProcAddress(device, device_api::kTerminateName)));
        if (!terminate) continue;
        const DeviceLogLines deviceLog(modulePath);
        terminate();
        for (const std::string& line : deviceLog.NewLines()) lines.push_back(line);
    }
    return lines;
}

}  // namespace command_line
