// When a followed file's save is opened: after a rename once it has stayed 10 ms as it is,
// after an in-place write 150 ms, a burst of writes as one; a failed open tried again every
// 100 ms and given up on once after 3 s; a file that stays missing reported once.
#include <gtest/gtest.h>

#include <vector>

#include "host/cli/save_settling.h"
#include "tests/shared/case_name.h"

namespace {

using command_line::FileStamp;
using command_line::SaveSettling;
using command_line::SettleStep;

FileStamp Stamp(uint64_t identity, uint64_t size, uint64_t written) {
    FileStamp stamp;
    stamp.present = true;
    stamp.identity = identity;
    stamp.size = size;
    stamp.written = written;
    return stamp;
}

const FileStamp kSent = Stamp(1, 100, 1000);
const FileStamp kRenamed = Stamp(2, 120, 2000);   // a new file renamed over the old one
const FileStamp kRewritten = Stamp(1, 80, 2000);  // the same file written in place
const FileStamp kRewrittenMore = Stamp(1, 140, 3000);
const FileStamp kMissing = FileStamp{};

// The file as it looks from a time on.
struct Seen {
    int64_t fromMs;
    FileStamp stamp;
};

struct SettleCase {
    const char* name;
    std::vector<Seen> states;
    int64_t firstOpenMs;  // -1: never opened within the case's second
};

const SettleCase kCases[] = {
    {"Unchanged", {{0, kSent}}, -1},
    {"Renamed", {{0, kSent}, {100, kRenamed}}, 110},
    {"RewrittenInPlace", {{0, kSent}, {100, kRewritten}}, 250},
    {"BurstOfWrites", {{0, kSent}, {100, kRewritten}, {200, kRewrittenMore}}, 350},
    {"RenamedThenWritten", {{0, kSent}, {100, kRenamed}, {105, Stamp(2, 130, 2100)}}, 115},
    {"ChangedBack", {{0, kSent}, {100, kRewritten}, {120, kSent}}, -1},
    {"RemovedThenRenamedIn", {{0, kSent}, {100, kMissing}, {104, kRenamed}}, 114},
};
void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

class Settling : public ::testing::TestWithParam<SettleCase> {};

// Looked at every millisecond, the save is opened first at the case's time, and not before.
TEST_P(Settling, OpensOnceTheFileHasSettled) {
    const SettleCase& c = GetParam();
    SaveSettling settling(kSent);
    int64_t opened = -1;
    for (int64_t now = 0; now < 1000 && opened < 0; ++now) {
        FileStamp stamp = c.states.front().stamp;
        for (const Seen& seen : c.states)
            if (now >= seen.fromMs) stamp = seen.stamp;
        if (settling.Look(stamp, now) == SettleStep::kOpen) opened = now;
    }
    EXPECT_EQ(opened, c.firstOpenMs);
}

INSTANTIATE_TEST_SUITE_P(Saves, Settling, ::testing::ValuesIn(kCases), test_cases::CaseName());

// A state that was sent is not opened again; the next change is.
TEST(Settling, OpensEachSaveOnce) {
    SaveSettling settling(kSent);
    EXPECT_EQ(settling.Look(kRenamed, 0), SettleStep::kWait);
    ASSERT_EQ(settling.Look(kRenamed, 10), SettleStep::kOpen);
    settling.Sent(kRenamed);
    for (int64_t now = 11; now < 500; ++now)
        ASSERT_EQ(settling.Look(kRenamed, now), SettleStep::kWait);
    EXPECT_EQ(settling.WaitMs(500), -1);
    EXPECT_EQ(settling.Look(kRewritten, 500), SettleStep::kWait);
    EXPECT_EQ(settling.Look(kRewritten, 650), SettleStep::kOpen);
}

// A save that cannot be opened is tried again every 100 ms, reported once after 3 s and then
// left alone until the file changes again.
TEST(Settling, TriesAnUnreadableSaveAgainThenGivesUpOnce) {
    SaveSettling settling(kSent);
    int64_t now = 0;
    int tries = 0, reports = 0;
    for (bool finished = false; !finished && now < 10000; ++now) {
        if (settling.Look(kRewritten, now) != SettleStep::kOpen) continue;
        ++tries;
        if (settling.Failed(now)) {
            ++reports;
            finished = true;
        }
    }
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(tries, 31);  // at 150 ms, then every 100 ms until 3 s after the first failure
    for (int64_t later = now; later < now + 5000; ++later)
        ASSERT_EQ(settling.Look(kRewritten, later), SettleStep::kWait);
    EXPECT_EQ(settling.Look(kRewrittenMore, now + 5000), SettleStep::kWait);
    EXPECT_EQ(settling.Look(kRewrittenMore, now + 5150), SettleStep::kOpen);
}

// The first try's failure counts too: the retries follow it by 100 ms.
TEST(Settling, WaitsForTheNextTry) {
    SaveSettling settling(kSent);
    settling.Look(kRenamed, 0);
    ASSERT_EQ(settling.Look(kRenamed, 10), SettleStep::kOpen);
    EXPECT_FALSE(settling.Failed(10));
    EXPECT_EQ(settling.WaitMs(10), 100);
    EXPECT_EQ(settling.Look(kRenamed, 109), SettleStep::kWait);
    EXPECT_EQ(settling.Look(kRenamed, 110), SettleStep::kOpen);
}

// A file that is gone and stays gone is reported once.
TEST(Settling, ReportsAFileThatStaysMissingOnce) {
    SaveSettling settling(kSent);
    int reports = 0;
    for (int64_t now = 0; now < 10000; ++now)
        if (settling.Look(kMissing, now) == SettleStep::kGiveUp) ++reports;
    EXPECT_EQ(reports, 1);
}

}  // namespace
