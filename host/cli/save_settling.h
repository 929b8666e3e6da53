// When a followed file's new state is ready to open. A program that saves by renaming a
// finished file over the old one changes it at once; one that rewrites the file in place
// changes it in several writes. A change is opened once the file has stayed as it is for a
// while (short after a rename, longer after an in-place write), so a burst of changes makes one
// send; a file that cannot be opened then (caught half-written, held by its writer) is tried
// again, and given up on, once, when it stays unreadable, until it changes again.
#pragma once

#include <cstdint>

#include "host/cli/file_stamp.h"

namespace command_line {

struct SettleTimes {
    int64_t afterRename = 10;  // milliseconds the file must stay as it is
    int64_t afterRewrite = 150;
    int64_t retry = 100;    // between tries of a file that could not be opened
    int64_t giveUp = 3000;  // a file unreadable for this long is reported
};

enum class SettleStep { kWait, kOpen, kGiveUp };

class SaveSettling {
public:
    // `sent`: the state of the file last opened and sent.
    SaveSettling(const FileStamp& sent, const SettleTimes& times = {});

    // The file looked like `stamp` at `nowMs`: whether to open it now, wait, or report that it
    // stayed unreadable (missing) for too long.
    SettleStep Look(const FileStamp& stamp, int64_t nowMs);
    // The state `stamp` was opened and sent.
    void Sent(const FileStamp& stamp);
    // Opening it at `nowMs` failed. True once, when it has failed for too long: the failure is
    // to be reported and nothing is tried until the file changes again.
    bool Failed(int64_t nowMs);
    // Milliseconds until a look is due; -1 when nothing waits.
    int64_t WaitMs(int64_t nowMs) const;

private:
    int64_t DueAt() const;

    SettleTimes times_;
    FileStamp sent_;
    FileStamp seen_;
    bool pending_ = false;
    bool renamed_ = false;
    int64_t changedAt_ = 0;
    int64_t firstFailure_ = -1;
    int64_t retryAt_ = 0;
};

}  // namespace command_line
