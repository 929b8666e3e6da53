// A stand-in for the person at the screen, for tests and the demo: while it lives, a thread
// of its own answers every dialog and message box the module opens in this process. The
// preview dialog is set as the script says and confirmed (or cancelled); a message box is
// read and closed with its OK button. What it saw is kept as report lines.
//
// Script: comma-separated, any of aspect=4:3|16:9, placement=center|crop|letterbox|
// crop-14:9|pillarbox|0..3, size=none|fit, par=on|off, and cancel. A placement is named for
// the aspect the script sets, or else for the one the dialog shows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace command_line {

struct DialogScript {
    std::optional<int> aspect;  // 0 Standard (4:3), 1 Widescreen (16:9)
    std::optional<int> placement;
    std::optional<int> imageSize;  // 0 Do Not Scale, 1 Scale to Fit Within Frame
    std::optional<bool> applyPixelAspect;
    bool cancel = false;
    std::wstring picturePath;  // a PNG of the dialog as set, just before it is confirmed
};

// shownAspect: the aspect the dialog opens with (the stored one).
bool ParseDialogScript(const std::string& text, uint8_t shownAspect, DialogScript& script,
                       std::string& error);

class ScriptedUser {
public:
    explicit ScriptedUser(DialogScript script);
    ~ScriptedUser();  // stops answering and waits for its thread
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    std::vector<std::string> report() const;

private:
    static DWORD WINAPI Run(void* self);
    void AnswerWindows();
    void Answer(HWND window);
    void DrivePreviewDialog(HWND dialog);
    void CloseMessageBox(HWND box);
    void Note(const std::string& line);

    DialogScript script_;
    HANDLE stop_ = nullptr;
    HANDLE thread_ = nullptr;
    std::vector<HWND> answered_;
    mutable std::mutex reportLock_;
    std::vector<std::string> report_;
};

}  // namespace command_line
