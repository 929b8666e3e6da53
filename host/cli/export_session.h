// One editing session of the stand-in editor: one host, and every module it loads kept loaded
// until the session ends, as the editor keeps them. The host keeps each module's data word from
// command to command, so a module's device library, the device, its monitor window and its live
// stream stay up between commands and the second and later commands reuse them.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/catalog/catalog.h"
#include "host/cli/command_report.h"
#include "host/cli/options.h"
#include "host/cli/scripted_user.h"
#include "host/core/host.h"

namespace command_line {

// The host as the command line's options set it up.
stand_in::HostOptions HostOptionsFor(const Options& options, bool hostWindowShown = true);

struct SendOutcome {
    std::vector<std::string> deviceLines;  // what the device library logged meanwhile
    CommandReport report;
    int16_t result = 0;
    std::string saveError;  // empty when the settings were stored
};

class ExportSession {
public:
    // Throws when the host cannot make its window (no display). The editor window keeps the
    // host's window, the owner of the module's dialogs, off the screen.
    explicit ExportSession(const Options& options, bool hostWindowShown = true);
    ~ExportSession();
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    // What the host reported as it started (an unreadable dictionary or preferences file).
    const std::vector<std::string>& notices() const { return host_.notices(); }
    HWND hostWindow() const { return host_.window(); }

    // Runs the command on the document, loading its module on first need; `script`, when
    // given, answers the module's dialogs and message boxes. The settings are stored after
    // every command. False and why when the module cannot be loaded.
    bool Send(const stand_in::CatalogEntry& entry, const stand_in::Document& document,
              const std::wstring& documentName, const DialogScript* script, SendOutcome& outcome,
              std::string& error);

    // Ends the session's devices as the editor's end does: the device library beside each
    // module loaded, when the module has loaded it, is told to tear its device down, so that
    // its monitor and its stream end while the process still runs. Gives what the libraries
    // logged meanwhile.
    std::vector<std::string> StopDevices();

private:
    std::shared_ptr<stand_in::LoadedModule> ModuleFor(const std::wstring& path, std::string& error);

    std::wstring preferencesFile_;
    stand_in::Host host_;
    std::map<std::wstring, std::shared_ptr<stand_in::LoadedModule>> modules_;
};

}  // namespace command_line
