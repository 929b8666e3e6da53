#include <cstdio>
#include <optional>

#include "common/existing_name.h"
#include "host/cli/catalog_reading.h"
#include "host/cli/console_stop.h"
#include "host/cli/file_follower.h"
#include "host/cli/open_windows.h"
#include "host/cli/session_verbs.h"
#include "host/cli/verbs.h"

namespace command_line {

namespace {

int Fail(const std::string& cause) {
    std::printf("error: %s\n", cause.c_str());
    return kExitFailure;
}

void DispatchMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Serves the windows and the file until Ctrl+C, or until the device's monitor window, when
// there was one, is closed.
void FollowUntilStopped(const ExportSession& session, FileFollower& follower) {
    const ConsoleStop stop;
    const bool monitorShown = AnyWindowOpen(session.hostWindow());
    std::printf("following the file: every save is sent to the device; Ctrl+C ends%s\n",
                monitorShown ? ", and so does closing the monitor window" : "");
    for (;;) {
        const HANDLE signals[2] = {stop.event(), follower.changeSignal()};
        const DWORD count = signals[1] ? 2 : 1;
        const DWORD woken =
            MsgWaitForMultipleObjects(count, signals, FALSE, follower.WaitMs(), QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) break;
        DispatchMessages();
        if (monitorShown && !AnyWindowOpen(session.hostWindow())) break;
        follower.Poll();
    }
}

}  // namespace

int WatchFile(const Options& options) {
    if (options.operands.size() != 1) return Fail("name one file to follow: watch FILE");
    const std::wstring path = common::FullPath(options.operands[0]);
    const stand_in::Catalog catalog = ReadCatalog(options);
    const stand_in::CatalogEntry* entry = stand_in::FindCommand(catalog, kFollowCommandName);
    if (!entry)
        return Fail(std::string("there is no export command \"") + kFollowCommandName + "\" in " +
                    Utf8(options.pluginsFolder));
    int sends = 0;
    {
        ExportSession session(options);
        for (const std::string& notice : session.notices())
            std::printf("notice: %s\n", notice.c_str());
        std::optional<DialogScript> script;
        if (options.scripted) script = DialogScript{};
        FileFollower follower(session, *entry, path, options.pixelAspect, script, PrintLine);
        if (!follower.SendNow()) return kExitFailure;
        FollowUntilStopped(session, follower);
        sends = follower.sends();
        for (const std::string& line : session.StopDevices()) std::printf("%s\n", line.c_str());
    }
    std::printf("watch: ended after %d sends; the device is stopped\n", sends);
    return kExitSuccess;
}

}  // namespace command_line
