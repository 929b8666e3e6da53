// What the command line says of a command that ran: the scripted user's report, the host's
// and the settings' failures, the result and its meaning, the one-line summary, and what the
// command ended as. The command line prints these lines; the editor window shows them.
#pragma once

#include <string>
#include <vector>

#include "host/catalog/catalog.h"
#include "host/core/host.h"

namespace command_line {

struct RunFacts {
    stand_in::CommandOutcome outcome;
    std::string finishFailure;      // the frame was sent, but the settings were not stored
    std::vector<std::string> seen;  // what the scripted user saw
};

struct CommandReport {
    std::vector<std::string> lines;
    int exitStatus = 0;  // kExitSuccess, kExitCancelled or kExitFailure
};

// Empty unless the command reached Finish and failed there: then the last failing registry,
// descriptor or suite call of the module says why.
std::string FinishFailure(const stand_in::Host& host, const stand_in::CommandOutcome& outcome);

// The stored settings in one line, as "settings show" gives them without the module's name.
std::string StoredSettingsLine(const std::wstring& preferencesFile);

// documentName: as the user named the document (a file, a card).
CommandReport ReportCommand(const std::wstring& preferencesFile, const std::wstring& documentName,
                            const stand_in::Document& document, const stand_in::CatalogEntry& entry,
                            const RunFacts& facts);

}  // namespace command_line
