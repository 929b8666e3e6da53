// What bounds the device library's files: each output folder keeps the newest frames alone
// (keep_frames), FireWire.log is renamed aside to FireWire.old.log once it is full, and a link
// under the log's name is never written through.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firewire/library/device_log.h"
#include "firewire/library/device_status.h"
#include "interface/device_library.h"
#include "tests/win32/support/device_fixtures.h"

namespace {

using test_support::DeviceIni;
using test_support::DeviceLog;
using test_support::DirectDevice;
using test_support::ListFiles;
using test_support::Narrow;
using test_support::ReadTextFile;
using test_support::TestFrame;
using test_support::WriteTextFile;

constexpr char kOldText[] = "kept";

// frame-000001.<extension> up to frame-<count>.
std::vector<std::wstring> Numbered(int count, const wchar_t* extension) {
    std::vector<std::wstring> names;
    for (int i = 1; i <= count; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"frame-%06d.%ls", i, extension);
        names.push_back(name);
    }
    return names;
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end());
    return names;
}

struct KeptCase {
    const char* name;
    std::string outputs;                 // the [output] lines
    std::wstring folder;                 // the output folder they name
    std::vector<std::wstring> present;   // files there before, "kept" in each
    std::vector<std::wstring> readOnly;  // of those, the ones made read-only
    std::wstring folderAsFrame;          // a folder there under a frame's name, if any
    int shown;
    std::vector<std::wstring> after;  // the files below the folder at the end
    std::string logSays;
};

class KeptFrames : public ::testing::TestWithParam<KeptCase> {};

// After each frame written the numbered files past the newest are removed; anything else in
// the folder, and whatever cannot be removed, stays as it was.
TEST_P(KeptFrames, AreTheNewestAndNothingElseGoes) {
    const KeptCase& c = GetParam();
    const std::string ini = DeviceIni("NTSC") + c.outputs;
    DirectDevice device("", &ini);
    ASSERT_TRUE(device.loaded());
    const std::wstring folder = device.folder() + L"\\" + c.folder;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (const std::wstring& name : c.present)
        ASSERT_TRUE(WriteTextFile(folder + L"\\" + name, kOldText)) << Narrow(name);
    for (const std::wstring& name : c.readOnly)
        ASSERT_TRUE(SetFileAttributesW((folder + L"\\" + name).c_str(), FILE_ATTRIBUTE_READONLY));
    if (!c.folderAsFrame.empty()) {
        ASSERT_TRUE(CreateDirectoryW((folder + L"\\" + c.folderAsFrame).c_str(), nullptr));
        ASSERT_TRUE(WriteTextFile(folder + L"\\" + c.folderAsFrame + L"\\inside.txt", kOldText));
    }
    device.Start();
    const std::vector<uint8_t> frame = TestFrame(device_api::kNtscLines);
    for (int i = 0; i < c.shown; ++i) EXPECT_EQ(device.ShowImage(frame.data()), fwsim::kOk);

    std::vector<std::wstring> files;
    ListFiles(folder, L"", files);
    EXPECT_EQ(Sorted(files), Sorted(c.after));
    for (const std::wstring& name : c.present) {
        std::string text;
        if (ReadTextFile(folder + L"\\" + name, text)) {
            EXPECT_EQ(text, kOldText) << Narrow(name);
        }
    }
    EXPECT_NE(DeviceLog(device.folder()).find(c.logSays), std::string::npos)
        << c.logSays << "\n"
        << DeviceLog(device.folder());
    for (const std::wstring& name : c.readOnly)
        SetFileAttributesW((folder + L"\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

std::vector<std::wstring> From(int first, int last, const wchar_t* extension) {
    std::vector<std::wstring> all = Numbered(last, extension);
    return std::vector<std::wstring>(all.begin() + (first - 1), all.end());
}

const KeptCase kKept[] = {
    {"TheNewestThree",
     "frames_folder = Frames\nkeep_frames = 3\n",
     L"Frames",
     {},
     {},
     L"",
     5,
     From(3, 5, L"bmp"),
     "Frames\\frame-000005.bmp, 1 older removed"},
    {"AHundredUnlessSet",
     "frames_folder = Frames\n",
     L"Frames",
     Numbered(100, L"bmp"),
     {},
     L"",
     1,
     From(2, 101, L"bmp"),
     "Frames\\frame-000101.bmp, 1 older removed"},
    {"EarlierRunsFramesCount",
     "frames_folder = Frames\nkeep_frames = 2\n",
     L"Frames",
     {L"frame-000007.bmp", L"frame-000009.bmp"},
     {},
     L"",
     2,
     {L"frame-000010.bmp", L"frame-000011.bmp"},
     "Frames\\frame-000011.bmp, 1 older removed"},
    {"OtherFilesStay",
     "frames_folder = Frames\nkeep_frames = 1\n",
     L"Frames",
     {L"notes.txt", L"frame-12x.bmp", L"frame-000001.dv", L"my frame-000001.bmp"},
     {},
     L"",
     2,
     {L"notes.txt", L"frame-12x.bmp", L"frame-000001.dv", L"my frame-000001.bmp",
      L"frame-000002.bmp"},
     "Frames\\frame-000002.bmp, 1 older removed"},
    {"DvStreams",
     "dv_folder = Streams\ndv_seconds = 0.1\nkeep_frames = 2\n",
     L"Streams",
     {},
     {},
     L"",
     3,
     From(2, 3, L"dv"),
     "Streams\\frame-000003.dv (3 DV frames), 1 older removed"},
    {"AReadOnlyFrameStays",
     "frames_folder = Frames\nkeep_frames = 1\n",
     L"Frames",
     {L"frame-000001.bmp"},
     {L"frame-000001.bmp"},
     L"",
     1,
     {L"frame-000001.bmp", L"frame-000002.bmp"},
     "Frames\\frame-000002.bmp, older kept as they could not be removed: frame-000001.bmp: "},
    {"AFolderUnderAFramesName",
     "frames_folder = Frames\nkeep_frames = 1\n",
     L"Frames",
     {},
     {},
     L"frame-000001.bmp",
     1,
     {L"frame-000001.bmp\\inside.txt", L"frame-000002.bmp"},
     "Frames\\frame-000002.bmp"},
};

INSTANTIATE_TEST_SUITE_P(Device, KeptFrames, ::testing::ValuesIn(kKept), test_support::CaseName());

struct KeptSettingCase {
    const char* name;
    const char* value;
    std::string logSays;
};

class KeptFramesSetting : public ::testing::TestWithParam<KeptSettingCase> {};

// A value that is no count of frames falls back to the default, said by line.
TEST_P(KeptFramesSetting, IsACountOfFrames) {
    const KeptSettingCase& c = GetParam();
    const std::string ini =
        DeviceIni("NTSC") + "frames_folder = Frames\nkeep_frames = " + c.value + "\n";
    DirectDevice device("", &ini);
    ASSERT_TRUE(device.loaded());
    device.Start();
    EXPECT_EQ(device.ShowImage(TestFrame(device_api::kNtscLines).data()), fwsim::kOk);
    EXPECT_NE(DeviceLog(device.folder()).find(c.logSays), std::string::npos)
        << c.logSays << "\n"
        << DeviceLog(device.folder());
}

const std::string kNotACount =
    "\" is not a number of frames from 1 to 100000 (the newest that each output folder keeps); "
    "the default (100) is used";

const KeptSettingCase kKeptSettings[] = {
    {"One", "1", "Frames\\frame-000001.bmp"},
    {"TheMost", "100000", "Frames\\frame-000001.bmp"},
    {"Zero", "0", std::string("keep_frames \"0") + kNotACount},
    {"OneTooMany", "100001", std::string("keep_frames \"100001") + kNotACount},
    {"Negative", "-3", std::string("keep_frames \"-3") + kNotACount},
    {"Words", "all", std::string("keep_frames \"all") + kNotACount},
    {"LeadingZeros", "0000010", std::string("keep_frames \"0000010") + kNotACount},
};

INSTANTIATE_TEST_SUITE_P(Device, KeptFramesSetting, ::testing::ValuesIn(kKeptSettings),
                         test_support::CaseName());

struct RotationCase {
    const char* name;
    size_t logBytes;   // of an earlier run's lines in FireWire.log before the device starts
    bool oldLogThere;  // FireWire.old.log holds other text before
    bool rotated;      // FireWire.log is then renamed aside
};

class LogRotation : public ::testing::TestWithParam<RotationCase> {};

// The earlier lines all stay, in one of the two files, and neither grows past the bound by
// more than a line.
TEST_P(LogRotation, KeepsTheLogAndTheOldLogBounded) {
    const RotationCase& c = GetParam();
    const std::string ini = DeviceIni("NTSC");
    test_support::TempDir dir("log");
    const std::wstring log = dir.File(fwsim::kLogFileName);
    const std::wstring oldLog = dir.File(fwsim::kOldLogFileName);
    const std::string line = "[1] an earlier run's line\r\n";
    std::string earlier;
    while (earlier.size() + line.size() <= c.logBytes) earlier += line;
    ASSERT_TRUE(WriteTextFile(log, earlier));
    if (c.oldLogThere) {
        ASSERT_TRUE(WriteTextFile(oldLog, "older still\r\n"));
    }
    {
        DirectDevice device("", &ini, dir.path());
        ASSERT_TRUE(device.loaded());
        device.Start();
    }
    std::string now, old;
    ASSERT_TRUE(ReadTextFile(log, now));
    const bool hasOld = ReadTextFile(oldLog, old);
    EXPECT_LE(now.size(), fwsim::kLongestLog);
    EXPECT_NE(now.find("library: the IEEE 1394 DV device library"), std::string::npos) << now;
    if (c.rotated) {
        EXPECT_EQ(old, earlier);
        EXPECT_EQ(now.find("an earlier run's line"), std::string::npos);
    } else {
        EXPECT_EQ(now.compare(0, earlier.size(), earlier), 0);
        EXPECT_EQ(hasOld, c.oldLogThere);
    }
}

const RotationCase kRotations[] = {
    {"EmptyLogGrows", 0, false, false},
    {"HalfFullLogGrows", fwsim::kLongestLog / 2, false, false},
    {"FullLogIsRenamedAside", fwsim::kLongestLog, false, true},
    {"TheOldLogBeforeIsReplaced", fwsim::kLongestLog, true, true},
    {"AnOldLogStaysUntilTheNextIsFull", 1000, true, false},
};

INSTANTIATE_TEST_SUITE_P(Device, LogRotation, ::testing::ValuesIn(kRotations),
                         test_support::CaseName());

struct LinkedLogCase {
    const char* name;
    bool targetThere;  // the link leads to a file of the user's; otherwise to nothing
};

class LinkedLog : public ::testing::TestWithParam<LinkedLogCase> {};

// A link under the log's name is never followed: the file it leads to keeps its text, and a
// link that leads nowhere makes no file where it points.
TEST_P(LinkedLog, IsNeverWrittenThrough) {
    const LinkedLogCase& c = GetParam();
    const std::string ini = DeviceIni("NTSC");
    test_support::TempDir dir("log");
    test_support::TempDir users("users");
    const std::wstring target = users.File(L"notes.txt");
    // A link is made to a file that exists; a link to nothing is one whose file then goes.
    ASSERT_TRUE(WriteTextFile(target, kOldText));
    ASSERT_TRUE(test_support::MakeSymbolicLink(target, dir.File(fwsim::kLogFileName)));
    if (!c.targetThere) {
        ASSERT_TRUE(DeleteFileW(target.c_str()));
    }
    {
        DirectDevice device("", &ini, dir.path());
        ASSERT_TRUE(device.loaded());
        device.Start();
    }
    std::string text;
    if (c.targetThere) {
        ASSERT_TRUE(ReadTextFile(target, text));
        EXPECT_EQ(text, kOldText);
    } else {
        EXPECT_FALSE(ReadTextFile(target, text)) << text;
    }
}

const LinkedLogCase kLinkedLogs[] = {
    {"ToAFileOfTheUsers", true},
    {"ToNothing", false},
};

INSTANTIATE_TEST_SUITE_P(Device, LinkedLog, ::testing::ValuesIn(kLinkedLogs),
                         test_support::CaseName());

// The settings file the build ships beside the library says every key it explains, each at
// a value the library takes without a word.
TEST(ShippedSettings, AreReadWithoutAWord) {
    std::string ini;
    ASSERT_TRUE(ReadTextFile(test_support::PluginsDirectory() + L"\\FireWire.ini", ini));
    ASSERT_NE(ini.find("keep_frames = 100"), std::string::npos);
    DirectDevice device("", &ini);
    ASSERT_TRUE(device.loaded());
    uint8_t isNtsc = 0;
    EXPECT_EQ(device.Initialize(&isNtsc), fwsim::kOk);
    for (const std::string& line : test_support::DeviceLogLines(device.folder()))
        EXPECT_EQ(line.find("FireWire.ini line"), std::string::npos) << line;
}

}  // namespace
