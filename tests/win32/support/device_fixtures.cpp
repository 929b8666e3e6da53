/*
 * Runs the device library directly, without the module: a copy is placed in a folder with its
 * settings file, loaded, started and then judged by the log and frame files it leaves there. The
 * ini text has to be complete before a device is constructed, because construction writes it out
 * and loads the library at once. The log readers take a folder and read the file afresh on each
 * call, so they can be used while the device is running.
 */
#include "tests/win32/support/device_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>

#include "firewire/library/device_status.h"

namespace test_support {

namespace {

constexpr wchar_t kDeviceFile[] = L"FireWire.dll";
constexpr wchar_t kDeviceIniFile[] = L"FireWire.ini";

}  // namespace

// The text ends inside the [output] section, so a caller can append further output keys, as
// StreamingDevice does with its stream_port line.
std::string DeviceIni(const char* standard, const char* attached, Frames frames) {
    return std::string("[device]\nstandard = ") + standard + "\nattached = " + attached +
           "\n[output]\nmonitor = no\n" +
           (frames == Frames::kWritten ? "frames_folder = Frames\n" : "");
}

int FramesWritten(const std::wstring& folder) {
    int count = 0;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\Frames\\frame-*.bmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    // The search has already delivered its first match, so counting comes before asking for the
    // next.
    do ++count;
    while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

std::string DeviceLog(const std::wstring& folder) {
    std::string text;
    ReadTextFile(folder + L"\\FireWire.log", text);
    return text;
}

// Blank lines are kept, but a final line break adds no empty entry: "a\r\n\nb\n" gives "a", "",
// "b".
std::vector<std::string> DeviceLogLines(const std::wstring& folder) {
    const std::string text = DeviceLog(folder);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Multiplying before dividing gives the bytes 0, 2, 4, 7, 9 and so on; the pattern repeats after
// 768 bytes.
std::vector<uint8_t> TestFrame(int lines) {
    std::vector<uint8_t> frame(size_t(lines) * device_api::kFrameLineBytes);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 / 3);
    return frame;
}

bool DeviceLogMentions(const std::wstring& folder, const std::string& words) {
    return DeviceLog(folder).find(words) != std::string::npos;
}

// An empty variant takes the library from the plug-ins directory itself. Failures here are only
// recorded and construction goes on, so a test checks loaded() before using the device.
DirectDevice::DirectDevice(const std::string& variant, const std::string* ini,
                           const std::wstring& folder)
    : dir_("device"), folder_(folder.empty() ? dir_.path() : folder) {
    std::wstring source = PluginsDirectory();
    if (!variant.empty()) source += L"\\variants\\" + Widen(variant);
    const std::wstring copy = folder_ + L"\\" + kDeviceFile;
    EXPECT_TRUE(CopyFileW((source + L"\\" + kDeviceFile).c_str(), copy.c_str(), FALSE));
    if (ini != nullptr) {
        EXPECT_TRUE(WriteTextFile(folder_ + L"\\" + kDeviceIniFile, *ini));
    }
    library_ = LoadLibraryW(copy.c_str());
    EXPECT_NE(library_, nullptr);
}

DirectDevice::~DirectDevice() {
    if (library_ != nullptr) FreeLibrary(library_);
}

void DirectDevice::Start() const {
    uint8_t isNtsc = 1;
    EXPECT_EQ(Initialize(&isNtsc), fwsim::kOk);
    EXPECT_EQ(ChangeState(device_api::kStateRunning), fwsim::kOk);
}

// The planted files exist before the device starts, and their unchanged content shows that neither
// of the two frames overwrote them. The subfolder must not exist yet.
void ExpectNumbersGoOnAfterTheHighest(const std::string& ini, const std::wstring& subfolder,
                                      const std::vector<std::wstring>& present,
                                      const std::vector<std::wstring>& written) {
    DirectDevice device("", &ini);
    ASSERT_TRUE(device.loaded());
    const std::wstring folder = device.folder() + L"\\" + subfolder;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (const std::wstring& name : present)
        ASSERT_TRUE(WriteTextFile(folder + L"\\" + name, "kept"));
    device.Start();
    const std::vector<uint8_t> frame = TestFrame(device_api::kNtscLines);
    EXPECT_EQ(device.ShowImage(frame.data()), fwsim::kOk);
    EXPECT_EQ(device.ShowImage(frame.data()), fwsim::kOk);
    for (const std::wstring& name : present) {
        std::string kept;
        ASSERT_TRUE(ReadTextFile(folder + L"\\" + name, kept)) << Narrow(name);
        EXPECT_EQ(kept, "kept") << Narrow(name);
    }
    for (const std::wstring& name : written)
        EXPECT_TRUE(Exists(folder + L"\\" + name)) << Narrow(name);
}

// The device reads ini_ through a pointer while it is constructed, so ini_ must be declared before
// device_.
StreamingDevice::StreamingDevice(const char* standard, const std::string& output)
    : ini_(DeviceIni(standard) + output), device_("", &ini_) {
    device_.Start();
}

StreamingDevice::StreamingDevice(const char* standard, int port)
    : StreamingDevice(standard, "stream_port = " + std::to_string(port) + "\n") {}

// The deadline is tested before the log, so zero seconds returns false without looking.
bool StreamingDevice::LogGets(const std::string& text, int seconds) const {
    using Clock = std::chrono::steady_clock;
    for (auto end = Clock::now() + std::chrono::seconds(seconds); Clock::now() < end;) {
        if (LogHas(text)) return true;
        Sleep(50);
    }
    return false;
}

}  // namespace test_support
