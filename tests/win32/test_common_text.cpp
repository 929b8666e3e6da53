// The text helpers the stand-ins share: strict UTF-8 reading and writing through the system's
// converters, and the system's messages for error codes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "common/system_message.h"
#include "common/utf8_text.h"
#include "tests/shared/case_name.h"

namespace {

// Checks the conversions between UTF-8 and UTF-16 and the wording of system error messages, mostly
// through tables. GoogleTest runs each parameterised body once per table row, so a new input needs
// only a new row. Decoding is strict and returns an empty optional for malformed bytes, while
// encoding always yields a string.
struct DecodingCase {
    const char* name;
    std::string_view bytes;
    bool accepted;
    std::wstring_view wide;  // when accepted
};

using namespace std::string_view_literals;

// The NUL row needs the sv suffix: built from a plain literal, the view would stop at the NUL and
// repeat the Empty row. Refused rows include C0 AF, a two-byte spelling of 2F, and ED A0 80, which
// would decode to the surrogate D800.
const DecodingCase kDecodingCases[] = {
    {"Ascii", "A", true, L"A"},
    {"Nul", "\0"sv, true, L"\0"sv},
    {"TwoBytes", "\xC3\xA9", true, L"\xE9"},
    {"ThreeBytes", "\xE2\x82\xAC", true, L"\x20AC"},
    {"FourBytesAsASurrogatePair", "\xF0\x9F\x98\x80", true, L"\xD83D\xDE00"},
    {"LastCodePoint", "\xF4\x8F\xBF\xBF", true, L"\xDBFF\xDFFF"},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", true, L"\xD7FF"},
    {"FirstAfterSurrogates", "\xEE\x80\x80", true, L"\xE000"},
    {"SequenceThenAscii", "\xC3\xA9Z", true, L"\xE9Z"},
    {"AsciiThenSequence", "ab\xE2\x82\xAC", true, L"ab\x20AC"},
    {"Empty", "", true, L""},
    {"OverlongTwoBytes", "\xC0\xAF", false, L""},
    {"OverlongThreeBytes", "\xE0\x80\xAF", false, L""},
    {"OverlongFourBytes", "\xF0\x80\x80\xAF", false, L""},
    {"HighSurrogate", "\xED\xA0\x80", false, L""},
    {"LowSurrogate", "\xED\xBF\xBF", false, L""},
    {"AboveTheLastCodePoint", "\xF4\x90\x80\x80", false, L""},
    {"LoneContinuation", "\x80", false, L""},
    {"FiveByteLead", "\xF8\x88\x80\x80\x80", false, L""},
    {"CutShort", "\xE2\x82", false, L""},
    {"CutShortAfterAscii", "ab\xE2\x82", false, L""},
    {"AsciiWhereAContinuationBelongs", "\xC3\x28", false, L""},
};

class Utf8Decoding : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(Utf8Decoding, IsReadOrRefused) {
    const DecodingCase& c = GetParam();
    const std::optional<std::wstring> wide = common::Wide(c.bytes);
    // ASSERT ends the test on a mismatch, so the dereference below cannot reach an empty optional.
    ASSERT_EQ(wide.has_value(), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(*wide, c.wide);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Decoding, ::testing::ValuesIn(kDecodingCases),
                         test_cases::CaseName());

TEST(Utf8Encoding, WritesEveryPlaneAndReadsBackWhatItWrote) {
    // Seven UTF-16 units, with two surrogate pairs, become 1 + 2 + 3 + 4 + 4 = 14 bytes.
    const std::wstring text = L"A\xE9\x20AC\xD83D\xDE00\xDBFF\xDFFF";
    const std::string utf8 = common::Utf8(text);
    EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
    EXPECT_EQ(common::Wide(utf8), text);
    EXPECT_EQ(common::Utf8(L""), "");
}

TEST(Utf8Encoding, AnUnpairedSurrogateBecomesTheReplacementCharacter) {
    // EF BF BD is U+FFFD; the letters on either side survive.
    EXPECT_EQ(common::Utf8(L"a\xD800z"), "a\xEF\xBF\xBDz");
}

// Win32 codes are expected in decimal, so 0x3FFF reads 16383, but E_FAIL in hexadecimal. Without a
// usable text the code stands alone, with no parentheses.
struct MessageCase {
    const char* name;
    uint32_t code;
    const char* expected;
};

// Wine's texts; "Bad EXE format for %1." has a place for an insert and reads as the code.
const MessageCase kMessageCases[] = {
    {"ErrorCodeWithItsText", ERROR_ACCESS_DENIED, "Access denied (error 5)"},
    {"HresultInHexadecimal", uint32_t(E_FAIL), "Call failed (0x80004005)"},
    {"TextWithAnInsertGivesTheCode", ERROR_BAD_EXE_FORMAT, "error 193"},
    {"NoTextGivesTheCode", 0x3FFF, "error 16383"},
};

class SystemMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SystemMessages, AreOneSentenceAndTheCode) {
    EXPECT_EQ(common::DescribeSystemError(GetParam().code), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SystemMessages, ::testing::ValuesIn(kMessageCases),
                         test_cases::CaseName());

}  // namespace
