// The verbs of imagewerk-host; each returns the program's exit status.
#pragma once

#include "host/cli/options.h"

namespace command_line {

constexpr int kExitSuccess = 0;
constexpr int kExitCancelled = 1;
constexpr int kExitFailure = 2;

int ListCommands(const Options& options);
int RunNamedCommand(const Options& options);
int ShowAbout(const Options& options);
int HandleSettings(const Options& options);
int ListTestCards();
int ListDisplays();
int PrintResultCodes();
int PrintHelp();

}  // namespace command_line
