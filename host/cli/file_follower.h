// Follows a document file while a session lasts: every time it is saved, by any program, the
// file is opened again and sent with the session's command, one line per send (time, document,
// result). A file caught half-written or held by its writer is tried again and never sent half;
// one that stays unreadable is reported, and the device keeps the last good picture.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/catalog/catalog.h"
#include "host/cli/export_session.h"
#include "host/cli/line_sink.h"
#include "host/cli/save_settling.h"

namespace command_line {

// Opens an image file as a document, with the pixel aspect ratio given (empty: the file's).
bool OpenDocumentFile(const std::wstring& path, const std::string& pixelAspect,
                      stand_in::Document& document, std::string& error);

// When the last send began to open the file, had it open, and had sent it.
struct SendTimes {
    std::chrono::steady_clock::time_point opening, opened, sent;
};

class FileFollower {
public:
    using Opened = std::function<void(const stand_in::Document& document)>;

    // `path` is a full path; `script`, when given, answers the module's message boxes;
    // `opened` hears of every document opened for a send.
    FileFollower(ExportSession& session, const stand_in::CatalogEntry& command, std::wstring path,
                 std::string pixelAspect, std::optional<DialogScript> script, LineSink lines,
                 Opened opened = {});
    ~FileFollower();
    FileFollower(const FileFollower&) = delete;
    FileFollower& operator=(const FileFollower&) = delete;

    // Opens the file and sends it now. False when it cannot be opened (reported).
    bool SendNow();
    // Looks at the file and sends it when a save has settled.
    void Poll();

    // Signalled when something changes in the file's folder; null when the system cannot
    // tell, and Poll is then needed every WaitMs() alone.
    HANDLE changeSignal() const { return change_; }
    // How long to wait for the change signal before the next Poll.
    DWORD WaitMs() const;
    int sends() const { return sends_; }
    const SendTimes& lastSendTimes() const { return times_; }

private:
    enum class Opening { kSent, kChanged, kFailed };
    Opening OpenAndSend(const FileStamp& stamp, std::string& error);
    void Line(const std::string& text) const;

    ExportSession& session_;
    const stand_in::CatalogEntry command_;
    const std::wstring path_;
    const std::wstring name_;
    const std::string pixelAspect_;
    const std::optional<DialogScript> script_;
    LineSink lines_;
    Opened opened_;
    HANDLE change_ = nullptr;
    SaveSettling settling_;
    int sends_ = 0;
    SendTimes times_;
};

}  // namespace command_line
