#include "host/cli/device_log_lines.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "common/file_handle.h"

namespace command_line {

namespace {

using common::FileHandle;

constexpr wchar_t kDeviceLogName[] = L"FireWire.log";
// What the library renames its log to once it is full.
constexpr wchar_t kOldDeviceLogName[] = L"FireWire.old.log";
// More than a command's lines; a log grown past it since the command began is cut short.
constexpr DWORD kMostBytesShown = 1 << 20;

// The log is opened to share with the library, which appends while a command runs.
HANDLE OpenLog(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

uint64_t SizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? uint64_t(size.QuadPart) : 0;
}

uint64_t SizeOf(const std::wstring& path) {
    const FileHandle file(OpenLog(path));
    return file.valid() ? SizeOf(file.get()) : 0;
}

// The text from `start` on; empty when there is none.
std::string ReadFrom(const std::wstring& path, uint64_t start) {
    const FileHandle file(OpenLog(path));
    if (!file.valid()) return {};
    std::string text;
    const uint64_t size = SizeOf(file.get());
    LARGE_INTEGER at{};
    at.QuadPart = LONGLONG(start);
    if (size > start && SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) {
        text.resize(size_t(std::min<uint64_t>(size - start, kMostBytesShown)));
        DWORD read = 0;
        if (!ReadFile(file.get(), &text[0], DWORD(text.size()), &read, nullptr)) read = 0;
        text.resize(read);
    }
    return text;
}

}  // namespace

DeviceLogLines::DeviceLogLines(const std::wstring& modulePath) {
    const size_t slash = modulePath.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : modulePath.substr(0, slash + 1);
    logPath_ = folder + kDeviceLogName;
    oldLogPath_ = folder + kOldDeviceLogName;
    start_ = SizeOf(logPath_);
}

std::vector<std::string> DeviceLogLines::NewLines() const {
    // Other processes may share the library and its log; their lines stay out.
    const std::string ours = "[" + std::to_string(GetCurrentProcessId()) + "] ";
    // A log now shorter than at the start was full and renamed aside during the command.
    const std::string text = SizeOf(logPath_) < start_
                                 ? ReadFrom(oldLogPath_, start_) + ReadFrom(logPath_, 0)
                                 : ReadFrom(logPath_, start_);
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, ours.size(), ours) == 0)
            lines.push_back("device: " + line.substr(ours.size()));
        begin = end + 1;
    }
    return lines;
}

void DeviceLogLines::PrintNew() const {
    for (const std::string& line : NewLines()) std::printf("%s\n", line.c_str());
}

}  // namespace command_line
