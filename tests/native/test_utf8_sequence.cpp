// The strict UTF-8 reading shared by the stand-in host's preferences and dictionary readers.
#include <gtest/gtest.h>

#include <string_view>

#include "host/base/utf8_sequence.h"
#include "tests/shared/case_name.h"

namespace {

using stand_in::utf8::ReadSequence;
using stand_in::utf8::Sequence;

struct SequenceCase {
    const char* name;
    // A view built from a bare literal ends at its first zero byte, so the Nul row passes its
    // length of 1 explicitly; without it the row would test empty text.
    std::string_view bytes;
    size_t length;  // 0: refused
    char32_t point;
};

// The three overlong rows all spell 0x2F, which fits in one byte. The surrogate rows are the ends
// of the range, 0xD800 and 0xDFFF, and F4 90 80 80 would be 0x110000.
const SequenceCase kCases[] = {
    {"Ascii", "A", 1, U'A'},
    {"Nul", std::string_view("\0", 1), 1, 0},
    {"TwoBytes", "\xC3\xA9", 2, 0xE9},
    {"ThreeBytes", "\xE2\x82\xAC", 3, 0x20AC},
    {"FourBytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
    {"LastCodePoint", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", 3, 0xD7FF},
    {"FirstAfterSurrogates", "\xEE\x80\x80", 3, 0xE000},
    {"OnlyTheFirstSequence", "\xC3\xA9Z", 2, 0xE9},
    {"OverlongTwoBytes", "\xC0\xAF", 0, 0},
    {"OverlongThreeBytes", "\xE0\x80\xAF", 0, 0},
    {"OverlongFourBytes", "\xF0\x80\x80\xAF", 0, 0},
    {"HighSurrogate", "\xED\xA0\x80", 0, 0},
    {"LowSurrogate", "\xED\xBF\xBF", 0, 0},
    {"AboveTheLastCodePoint", "\xF4\x90\x80\x80", 0, 0},
    {"LoneContinuation", "\x80", 0, 0},
    {"FiveByteLead", "\xF8\x88\x80\x80\x80", 0, 0},
    {"CutShort", "\xE2\x82", 0, 0},
    {"AsciiWhereAContinuationBelongs", "\xC3\x28", 0, 0},
};

class Utf8Sequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Utf8Sequence, IsReadOrRefused) {
    const SequenceCase& c = GetParam();
    const Sequence read = ReadSequence(c.bytes, 0);
    EXPECT_EQ(read.length, c.length);
    // The point is compared only for accepted rows, so the zeros in refused rows are filler, while
    // Nul's zero is checked.
    if (c.length != 0) EXPECT_EQ(read.point, c.point);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Sequence, ::testing::ValuesIn(kCases), test_cases::CaseName());

// A sequence is read where it starts, and never past the end of the text it is given.
TEST(Utf8Sequence, ReadsAtAnOffsetAndStopsAtTheTextsEnd) {
    const std::string_view text = "ab\xE2\x82\xAC";
    EXPECT_EQ(ReadSequence(text, 2).length, 3u);
    EXPECT_EQ(ReadSequence(text, 2).point, char32_t(0x20AC));
    // The cut view keeps E2 82, but AC still follows in memory, so a reader ignoring the view's
    // size would return 3.
    EXPECT_EQ(ReadSequence(text.substr(0, 4), 2).length, 0u);
}

}  // namespace
