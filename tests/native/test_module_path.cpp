// Where the module's ANSI file name is cut to find its folder: at the last backslash character,
// never at the second byte of a double-byte character that happens to be 0x5C.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "module/device/module_path.h"

namespace {

// The lead bytes of code page 932 (Shift-JIS).
bool IsShiftJisLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool NoLeadBytes(unsigned char) { return false; }

struct PathCase {
    const char* what;
    std::string path;  // bytes of code page 932
    size_t directoryLength;
};

// "\x95\x5C" is U+8868 and "\x94\x5C" is U+80FD: their second byte is the backslash's.
const PathCase kPathCases[] = {
    {"PlainPath", "C:\\Plug-ins\\Export\\VideoPreview.iwe", 19},
    {"NameEndsInATrailByteBackslash", "C:\\Plug-ins\\\x95\x5C.iwe", 12},
    {"FolderAndNameWithTrailByteBackslashes", "C:\\\x94\x5C\\\x94\x5C\x95\x5C.iwe", 6},
    {"FolderEndsInATrailByteBackslash", "C:\\\x95\x5C\\VideoPreview.iwe", 6},
    {"NoBackslash", "VideoPreview.iwe", 0},
    {"OnlyATrailByteBackslash", "\x95\x5C.iwe", 0},
    // A lead byte at the very end has no second byte and is taken alone.
    {"LeadByteAtTheEnd", "C:\\x\x95", 3},
};

class DirectoryOfPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(DirectoryOfPath, EndsAtTheLastBackslashCharacter) {
    const PathCase& c = GetParam();
    EXPECT_EQ(DirectoryLength(c.path.data(), c.path.size(), IsShiftJisLeadByte), c.directoryLength);
}

INSTANTIATE_TEST_SUITE_P(CodePage932, DirectoryOfPath, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.what); });

// On a single-byte code page every 0x5C byte is a backslash.
TEST(DirectoryOfPath, OnASingleByteCodePageIsTheLastBackslashByte) {
    const std::string path = "C:\\Plug-ins\\\x95\x5C.iwe";
    EXPECT_EQ(DirectoryLength(path.data(), path.size(), NoLeadBytes), 14u);
}

}  // namespace
