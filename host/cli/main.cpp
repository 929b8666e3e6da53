// imagewerk-host.exe: the stand-in editor's command line. It lists the export commands of the
// modules in its plug-ins folder, runs one on a document, shows a module's about box and
// keeps the module's settings; imagewerk-host --help says how.
#include <windows.h>

#include <cstdio>
#include <exception>

#include "host/cli/editor_window.h"
#include "host/cli/options.h"
#include "host/cli/session_verbs.h"
#include "host/cli/verbs.h"

namespace {

int RunVerb(const command_line::Options& options) {
    using namespace command_line;
    if (options.verb == "help") return PrintHelp();
    if (options.verb == "list") return ListCommands(options);
    if (options.verb == "run") return RunNamedCommand(options);
    if (options.verb == "about") return ShowAbout(options);
    if (options.verb == "settings") return HandleSettings(options);
    if (options.verb == "cards") return ListTestCards();
    if (options.verb == "codes") return PrintResultCodes();
    if (options.verb == "displays") return ListDisplays();
    if (options.verb == "watch") return WatchFile(options);
    if (options.verb == "open" || options.verb == "editor") return RunEditor(options);
    std::printf("error: there is no verb \"%s\" (imagewerk-host --help lists them)\n",
                options.verb.c_str());
    return kExitFailure;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // Lines reach a pipe at once, so a script sees each report as it is made.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    try {
        command_line::Options options;
        std::string error;
        if (!command_line::ParseOptions(argc, argv, options, error)) {
            std::printf("error: %s (imagewerk-host --help lists the options)\n", error.c_str());
            return command_line::kExitFailure;
        }
        return RunVerb(options);
    } catch (const std::exception& failure) {
        std::printf("error: %s\n", failure.what());
    } catch (...) {
        std::printf("error: an unexpected failure in the host\n");
    }
    return command_line::kExitFailure;
}
