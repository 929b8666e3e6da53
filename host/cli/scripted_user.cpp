/*
 * A worker thread polls for visible dialogs of this process and answers them as a script says,
 * while the thread that opened them is held inside its modal loop. ParseDialogScript turns the
 * command-line text into a DialogScript, which the constructor stores before it starts the thread.
 * From Run, control goes through AnswerWindows and Answer to either the preview dialog or a plain
 * message box. The worker's notes are shared with the caller of report() under a mutex, while the
 * list of answered windows belongs to the worker alone. The destructor signals the stop event and
 * joins the thread before the members go away.
 */
#include "host/cli/scripted_user.h"

#include <algorithm>
#include <sstream>

#include "host/cli/options.h"
#include "host/cli/stored_settings.h"
#include "host/core/dialog_class.h"
#include "host/document/image_writer.h"
#include "interface/preview_dialog_ids.h"

namespace command_line {

namespace {

// This is also the timeout of the wait on the stop event, so an idle thread sees a stop at once
// and not after a full interval.
constexpr DWORD kPollMs = 50;
// Time for the dialog to fill its controls and paint before it is read or pictured.
constexpr DWORD kSettleMs = 400;
constexpr DWORD kMessageTimeoutMs = 2000;

// The buffer starts zeroed, so a window that gives no answer reads as an empty string. Text past
// 1023 characters is cut off.
std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, WPARAM(1024), LPARAM(text), SMTO_ABORTIFHUNG,
                        kMessageTimeoutMs, nullptr);
    return text;
}

// Reads the text of the chosen list entry, with "(none)" when nothing is chosen and "?" when the
// length is an error or above 1000, so a bad length never sizes the buffer.
std::wstring SelectedText(HWND box) {
    const LRESULT selected = SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR) return L"(none)";
    const LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, WPARAM(selected), 0);
    if (length == CB_ERR || length > 1000) return L"?";
    // The extra character takes the terminating null that CB_GETLBTEXT writes; the resize below
    // drops it again.
    std::wstring text(size_t(length) + 1, L'\0');
    SendMessageW(box, CB_GETLBTEXT, WPARAM(selected), LPARAM(&text[0]));
    text.resize(size_t(length));
    return text;
}

// CB_SETCURSEL by itself tells the parent nothing, so the notification has to follow it. Both are
// sent and not posted, so the dialog has handled this choice before the caller makes the next one.
void Select(HWND dialog, int controlId, int position) {
    HWND box = GetDlgItem(dialog, controlId);
    SendMessageW(box, CB_SETCURSEL, WPARAM(position), 0);
    // A person's choice reaches the dialog as this notification.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(controlId, CBN_SELCHANGE), LPARAM(box));
}

// BM_CLICK on a check box toggles it, so a caller that wants a given state must compare first. A
// missing control is passed over.
void Click(HWND dialog, int controlId) {
    HWND button = GetDlgItem(dialog, controlId);
    if (button) SendMessageW(button, BM_CLICK, 0, 0);
}

bool IsShown(HWND dialog, int controlId) {
    HWND control = GetDlgItem(dialog, controlId);
    return control && IsWindowVisible(control);
}

// The window as it is on the screen, written as a PNG.
bool PictureWindow(HWND window, const std::wstring& path, std::string& error) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        error = "the window has no size";
        return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the first row in memory the top row of the picture.
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool saved = false;
    if (bitmap && memory) {
        // The previous object is kept because a bitmap must be selected out of its device context
        // before DeleteObject can free it.
        HGDIOBJ previous = SelectObject(memory, bitmap);
        // The source is the screen and not the window's own drawing, so whatever covers the dialog
        // is in the picture too.
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        // GDI may batch drawing calls; the flush makes sure the copy has reached the bitmap's
        // memory before it is read directly.
        GdiFlush();
        // Bitmap rows are padded to a multiple of four bytes: a width of 101 needs 303 bytes, and
        // (303 + 3) / 4 * 4 gives a row of 304.
        const stand_in::BgrImage image{static_cast<const uint8_t*>(bits), width, height,
                                       (width * 3 + 3) / 4 * 4, false};
        saved = stand_in::SaveBgrImagePng(image, path, error);
        SelectObject(memory, previous);
    } else {
        error = "no bitmap for the picture";
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
}

struct ProcessDialogs {
    std::vector<HWND> found;
};

// EnumWindows passes the top-level windows of all processes, so the process, the visibility and
// the class are checked here. Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectDialog(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        stand_in::IsDialogClass(name))
        reinterpret_cast<ProcessDialogs*>(param)->found.push_back(window);
    return TRUE;
}

// Gathers the wording of a message box, which sits in static controls. Those without text, such as
// one that holds just an icon, are left out.
BOOL CALLBACK CollectStaticText(HWND child, LPARAM param) {
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    if (_wcsicmp(name, L"Static") == 0) {
        const std::wstring text = TextOf(child);
        if (!text.empty()) reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(text);
    }
    return TRUE;
}

// The comparison takes in the '=', so for the key "size" the part "size=fit" gives "fit", while
// "sizes=fit" does not match.
bool ReadValue(const std::string& assignment, const std::string& key, std::string& value) {
    if (assignment.compare(0, key.size() + 1, key + "=") != 0) return false;
    value = assignment.substr(key.size() + 1);
    return true;
}

}  // namespace

// Empty parts are skipped, and a key given twice keeps its last value. On failure the script may
// already hold the parts before the wrong one, so the caller must not use it.
bool ParseDialogScript(const std::string& text, uint8_t shownAspect, DialogScript& script,
                       std::string& error) {
    std::stringstream parts(text);
    std::string part;
    std::optional<std::string> placement;
    while (std::getline(parts, part, ',')) {
        std::string value;
        if (part.empty()) continue;
        if (part == "cancel")
            script.cancel = true;
        else if (ReadValue(part, "aspect", value) && (value == "4:3" || value == "16:9"))
            script.aspect = value == "16:9" ? 1 : 0;
        else if (ReadValue(part, "size", value) && (value == "none" || value == "fit"))
            script.imageSize = value == "fit" ? 1 : 0;
        else if (ReadValue(part, "par", value) && (value == "on" || value == "off"))
            script.applyPixelAspect = value == "on";
        else if (ReadValue(part, "placement", value))
            placement = value;
        else {
            error = "the dialog script's \"" + part + "\" is not one of those --help lists";
            return false;
        }
    }
    // The placement waits until all parts are read, since its number depends on the aspect:
    // "placement=pillarbox,aspect=16:9" gives position 1 although the aspect comes second.
    if (!placement) return true;
    int32_t position = 0;
    const uint8_t aspect = uint8_t(script.aspect.value_or(shownAspect));
    if (!PlacementNamed(*placement, aspect, position, error)) {
        error = "in the dialog script, " + error;
        return false;
    }
    script.placement = position;
    return true;
}

// The event is manual-reset and so stays signalled once set. The thread starts in the body, when
// all members are built, because Run uses them at once. Without the event there is no thread, and
// no window is answered.
ScriptedUser::ScriptedUser(DialogScript script)
    : script_(std::move(script)), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (stop_) thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

// The stop event is looked at between polls, so an answer in progress is finished first. The wait
// has no limit because the thread uses this object until it returns.
ScriptedUser::~ScriptedUser() {
    if (thread_) {
        SetEvent(stop_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    if (stop_) CloseHandle(stop_);
}

// Hands out a copy made under the lock, so it may be called while the worker is still adding
// lines.
std::vector<std::string> ScriptedUser::report() const {
    std::lock_guard<std::mutex> hold(reportLock_);
    return report_;
}

DWORD WINAPI ScriptedUser::Run(void* self) {
    auto* user = static_cast<ScriptedUser*>(self);
    // An exception that left a thread procedure would end the whole process, so it becomes a
    // report line and the answering stops.
    try {
        while (WaitForSingleObject(user->stop_, kPollMs) == WAIT_TIMEOUT) user->AnswerWindows();
    } catch (...) {
        user->Note("the scripted user stopped on an error");
    }
    return 0;
}

void ScriptedUser::AnswerWindows() {
    ProcessDialogs dialogs;
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&dialogs));
    for (HWND window : dialogs.found)
        if (std::find(answered_.begin(), answered_.end(), window) == answered_.end()) {
            // Marked before it is answered: a window may still be closing at the next poll and
            // must not be clicked a second time.
            answered_.push_back(window);
            Answer(window);
        }
}

void ScriptedUser::Answer(HWND window) {
    Sleep(kSettleMs);
    // The aspect ratio box is what tells the preview dialog from a message box.
    if (GetDlgItem(window, IDC_ASPECT_RATIO))
        DrivePreviewDialog(window);
    else
        CloseMessageBox(window);
}

void ScriptedUser::DrivePreviewDialog(HWND dialog) {
    // The aspect goes first because a placement is a position in the list of that aspect.
    if (script_.aspect) Select(dialog, IDC_ASPECT_RATIO, *script_.aspect);
    if (script_.imageSize) Select(dialog, IDC_IMAGE_SIZE, *script_.imageSize);
    if (script_.placement) Select(dialog, IDC_PLACEMENT, *script_.placement);
    HWND check = GetDlgItem(dialog, IDC_APPLY_PIXEL_ASPECT);
    const bool checked = SendMessageW(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // A click toggles the box, so it is made just when the wanted state differs from the present
    // one.
    if (script_.applyPixelAspect && *script_.applyPixelAspect != checked)
        Click(dialog, IDC_APPLY_PIXEL_ASPECT);
    // Forces the dialog and its controls to repaint now, so the picture does not show the state
    // before the choices.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(kSettleMs);

    // The state is read back from the controls, so the report tells what the dialog made of the
    // script and not what the script asked for.
    const bool okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
    const bool nowChecked = SendMessageW(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
    Note("dialog \"" + Utf8(TextOf(dialog)) + "\": output mode " +
         Utf8(TextOf(GetDlgItem(dialog, IDC_OUTPUT_MODE_VALUE))) + ", aspect ratio " +
         Utf8(SelectedText(GetDlgItem(dialog, IDC_ASPECT_RATIO))) + ", placement " +
         Utf8(SelectedText(GetDlgItem(dialog, IDC_PLACEMENT))) + ", image size " +
         Utf8(SelectedText(GetDlgItem(dialog, IDC_IMAGE_SIZE))) + ", apply pixel aspect " +
         (nowChecked ? "on" : "off") + ", pixel aspect warning " +
         (IsShown(dialog, IDC_WARNING_TEXT) ? "shown" : "hidden") + ", OK " +
         (okEnabled ? "enabled" : "disabled"));
    if (!script_.picturePath.empty()) {
        std::string error;
        Note(PictureWindow(dialog, script_.picturePath, error)
                 ? "dialog picture written to " + Utf8(script_.picturePath)
                 : "dialog picture not written: " + error);
    }
    // A click on a disabled OK does nothing and would leave the modal dialog open with the command
    // waiting in it, so Cancel is used then.
    if (script_.cancel || !okEnabled) {
        if (!script_.cancel) Note("OK is disabled, so the dialog is cancelled");
        Click(dialog, IDCANCEL);
    } else {
        Click(dialog, IDOK);
    }
}

void ScriptedUser::CloseMessageBox(HWND box) {
    std::vector<std::wstring> texts;
    EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&texts));
    std::wstring body;
    for (const std::wstring& text : texts) body += (body.empty() ? L"" : L" | ") + text;
    Note("message box \"" + Utf8(TextOf(box)) + "\": " + Utf8(body));
    // A box without an OK button is sent the cancel command instead, posted so that this thread
    // does not wait for it to be handled.
    if (GetDlgItem(box, IDOK))
        Click(box, IDOK);
    else
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void ScriptedUser::Note(const std::string& line) {
    std::lock_guard<std::mutex> hold(reportLock_);
    report_.push_back(line);
}

}  // namespace command_line
