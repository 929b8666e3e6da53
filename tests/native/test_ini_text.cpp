// FireWire.ini's text taken apart: lines that end in CR LF (Windows), LF (Unix) or CR alone
// (old Mac editors) are read alike and counted alike, for the entries and for the lines that
// the settings messages name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firewire/settings/ini_text.h"
#include "tests/shared/case_name.h"

namespace {

struct Entry {
    std::string section, key, value;
    int line;
};

struct LinesCase {
    const char* name;
    std::string text;
    std::vector<Entry> entries;
    std::vector<int> problemLines;  // the lines that are neither a section nor key = value
    int lineAtEnd;
};

class IniLineEnds : public ::testing::TestWithParam<LinesCase> {};

TEST_P(IniLineEnds, AreReadAndCountedAlike) {
    const LinesCase& c = GetParam();
    const fwsim::IniText read = fwsim::ParseIniText(c.text);
    ASSERT_EQ(read.entries.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
        EXPECT_EQ(read.entries[i].section, c.entries[i].section) << i;
        EXPECT_EQ(read.entries[i].key, c.entries[i].key) << i;
        EXPECT_EQ(read.entries[i].value, c.entries[i].value) << i;
        EXPECT_EQ(read.entries[i].line, c.entries[i].line) << i;
    }
    std::vector<int> problemLines;
    for (const fwsim::IniProblem& p : read.problems) problemLines.push_back(p.line);
    EXPECT_EQ(problemLines, c.problemLines);
    EXPECT_EQ(fwsim::LineAtEnd(c.text), c.lineAtEnd);
}

const std::vector<Entry> kTwoEntries = {{"device", "standard", "PAL", 2},
                                        {"output", "monitor", "no", 5}};

const LinesCase kLineEnds[] = {
    {"Lf", "[device]\nstandard = PAL\nbad\n[output]\nmonitor = no\n", kTwoEntries, {3}, 6},
    {"CrLf",
     "[device]\r\nstandard = PAL\r\nbad\r\n[output]\r\nmonitor = no\r\n",
     kTwoEntries,
     {3},
     6},
    {"Cr", "[device]\rstandard = PAL\rbad\r[output]\rmonitor = no\r", kTwoEntries, {3}, 6},
    {"CrWithoutALastOne",
     "[device]\rstandard = PAL\rbad\r[output]\rmonitor = no",
     kTwoEntries,
     {3},
     5},
    {"Mixed", "[device]\r\nstandard = PAL\rbad\n[output]\r\nmonitor = no", kTwoEntries, {3}, 5},
    // LF CR is two line ends (an empty line between), CR LF one.
    {"LfCrIsTwo", "[device]\n\rstandard = PAL\n", {{"device", "standard", "PAL", 3}}, {}, 4},
    {"CrCrLfIsTwo", "[device]\r\r\nstandard = PAL", {{"device", "standard", "PAL", 3}}, {}, 3},
    {"ByteOrderMarkThenCr",
     "\xEF\xBB\xBF[device]\rstandard = PAL",
     {{"device", "standard", "PAL", 2}},
     {},
     2},
    {"Empty", "", {}, {}, 1},
    {"OnlyLineEnds", "\r\n\r\n\r", {}, {}, 4},
};

INSTANTIATE_TEST_SUITE_P(Ini, IniLineEnds, ::testing::ValuesIn(kLineEnds), test_cases::CaseName());

TEST(IniTakeLine, GivesEachLineWithoutItsEnd) {
    std::string_view text = "one\r\ntwo\rthree\nfour";
    std::vector<std::string> lines;
    while (!text.empty()) lines.emplace_back(fwsim::TakeLine(text));
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
}

}  // namespace
