/*
 * Decides from stamps and a caller's clock alone, without touching the file. Look keeps answering
 * kOpen once a change is due, until Sent or Failed tells how the opening went. A change back to
 * the state last sent cancels the wait.
 */
#include "host/cli/save_settling.h"

#include <algorithm>

namespace command_line {

SaveSettling::SaveSettling(const FileStamp& sent, const SettleTimes& times)
    : times_(times), sent_(sent), seen_(sent) {}

SettleStep SaveSettling::Look(const FileStamp& stamp, int64_t nowMs) {
    if (stamp != seen_) {
        seen_ = stamp;
        changedAt_ = nowMs;
        pending_ = stamp != sent_;
        renamed_ = stamp.identity != sent_.identity;
        firstFailure_ = -1;
        return SettleStep::kWait;
    }
    if (!pending_) return SettleStep::kWait;
    if (!stamp.present) {
        // Saved by removing the old file first: the new one normally follows at once.
        if (nowMs - changedAt_ < times_.giveUp) return SettleStep::kWait;
        pending_ = false;
        return SettleStep::kGiveUp;
    }
    return nowMs >= DueAt() ? SettleStep::kOpen : SettleStep::kWait;
}

void SaveSettling::Sent(const FileStamp& stamp) {
    sent_ = stamp;
    seen_ = stamp;
    pending_ = false;
    firstFailure_ = -1;
}

bool SaveSettling::Failed(int64_t nowMs) {
    if (firstFailure_ < 0) firstFailure_ = nowMs;
    retryAt_ = nowMs + times_.retry;
    if (nowMs - firstFailure_ < times_.giveUp) return false;
    pending_ = false;
    return true;
}

int64_t SaveSettling::DueAt() const {
    // With the default times, a rewrite seen at 1000 is due at 1150. If opening fails then, the
    // next try is due at 1250, and a failure at 4150 or later gives up.
    const int64_t settled = changedAt_ + (renamed_ ? times_.afterRename : times_.afterRewrite);
    return firstFailure_ < 0 ? settled : std::max(settled, retryAt_);
}

int64_t SaveSettling::WaitMs(int64_t nowMs) const {
    if (!pending_) return -1;
    if (!seen_.present) return std::max<int64_t>(0, changedAt_ + times_.giveUp - nowMs);
    return std::max<int64_t>(0, DueAt() - nowMs);
}

}  // namespace command_line
