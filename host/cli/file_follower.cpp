#include "host/cli/file_follower.h"

#include <cstdio>
#include <utility>

#include "common/file_handle.h"
#include "host/cli/document_source.h"
#include "host/cli/result_codes.h"

namespace command_line {

namespace {

// Without a change signal, or should one be missed, the file is looked at this often.
constexpr DWORD kLookEveryMs = 250;
// A file opened for the first send that changes while it is read this often in a row is
// reported as unreadable.
constexpr int kMostFirstTries = 10;

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
}

std::wstring NameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::string TimeNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds);
    return text;
}

int64_t NowMs() { return int64_t(GetTickCount64()); }

// Device lines other than the record of each library call: the library's start, its settings,
// and what happened to the stream and its players.
bool IsDeviceNews(const std::string& line) { return line.compare(0, 12, "device: FWG_") != 0; }

}  // namespace

bool OpenDocumentFile(const std::wstring& path, const std::string& pixelAspect,
                      stand_in::Document& document, std::string& error) {
    if (!stand_in::LoadDocumentFile(path, document, error)) return false;
    return pixelAspect.empty() || ParsePixelAspect(pixelAspect, document.pixelAspect, error);
}

FileFollower::FileFollower(ExportSession& session, const stand_in::CatalogEntry& command,
                           std::wstring path, std::string pixelAspect,
                           std::optional<DialogScript> script, LineSink lines, Opened opened)
    : session_(session),
      command_(command),
      path_(std::move(path)),
      name_(NameOf(path_)),
      pixelAspect_(std::move(pixelAspect)),
      script_(std::move(script)),
      lines_(std::move(lines)),
      opened_(std::move(opened)),
      settling_(StampOf(path_)) {
    change_ = FindFirstChangeNotificationW(
        FolderOf(path_).c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (change_ == INVALID_HANDLE_VALUE) change_ = nullptr;
}

FileFollower::~FileFollower() {
    if (change_) FindCloseChangeNotification(change_);
}

void FileFollower::Line(const std::string& text) const {
    lines_(TimeNow() + "  " + Utf8(name_) + "  " + text);
}

FileFollower::Opening FileFollower::OpenAndSend(const FileStamp& stamp, std::string& error) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point opening = Clock::now();
    stand_in::Document document;
    {
        // While the file is read, no other program may open it to write (a writer that holds
        // it open keeps it from being read); it may still be renamed over.
        const common::FileHandle guard(CreateFileW(path_.c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!guard.valid()) {
            error = GetLastError() == ERROR_SHARING_VIOLATION ? "another program is writing it"
                                                              : "it cannot be opened";
            return Opening::kFailed;
        }
        if (!OpenDocumentFile(path_, pixelAspect_, document, error)) return Opening::kFailed;
    }
    // Written again while it was read: what was read may mix two saves.
    if (StampOf(path_) != stamp) return Opening::kChanged;
    settling_.Sent(stamp);
    const Clock::time_point opened = Clock::now();
    if (opened_) opened_(document);
    if (!stand_in::IsOfferedFor(command_.command, document.mode)) {
        Line("not sent: \"" + command_.command.name + "\" is not offered for " +
             ModeName(document.mode) + " documents; the device keeps the last picture");
        return Opening::kSent;
    }
    SendOutcome sent;
    if (!session_.Send(command_, document, path_, script_ ? &*script_ : nullptr, sent, error)) {
        Line("not sent: " + error);
        return Opening::kSent;
    }
    ++sends_;
    times_ = {opening, opened, Clock::now()};
    for (const std::string& line : sent.deviceLines)
        if (IsDeviceNews(line)) lines_(line);
    Line("result " + std::to_string(sent.result) + ": " + MeaningOf(sent.result));
    if (!sent.saveError.empty()) lines_("error: the settings were not stored: " + sent.saveError);
    return Opening::kSent;
}

bool FileFollower::SendNow() {
    std::string error = "it changed every time it was read";
    for (int tries = 0; tries < kMostFirstTries; ++tries) {
        const Opening opening = OpenAndSend(StampOf(path_), error);
        if (opening == Opening::kSent) return true;
        if (opening == Opening::kFailed) break;
    }
    Line("cannot be opened: " + error);
    return false;
}

void FileFollower::Poll() {
    if (change_) FindNextChangeNotification(change_);
    const FileStamp stamp = StampOf(path_);
    const SettleStep step = settling_.Look(stamp, NowMs());
    if (step == SettleStep::kGiveUp) {
        Line("not sent: the file is gone; the device keeps the last picture");
        return;
    }
    if (step != SettleStep::kOpen) return;
    std::string error;
    if (OpenAndSend(stamp, error) == Opening::kFailed && settling_.Failed(NowMs()))
        Line("not sent: it stays unreadable (" + error + "); the device keeps the last picture");
}

DWORD FileFollower::WaitMs() const {
    const int64_t due = settling_.WaitMs(NowMs());
    return due < 0 || due > kLookEveryMs ? kLookEveryMs : DWORD(due);
}

}  // namespace command_line
