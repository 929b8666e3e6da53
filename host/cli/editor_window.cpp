#include "host/cli/editor_window.h"

#include <commdlg.h>
#include <shellapi.h>

#include <stdexcept>
#include <utility>

#include "common/existing_name.h"
#include "host/cli/catalog_reading.h"
#include "host/cli/document_source.h"
#include "host/cli/result_codes.h"
#include "host/cli/session_verbs.h"
#include "host/cli/verbs.h"

namespace command_line {

namespace {

constexpr wchar_t kEditorTitle[] = L"Imagewerk";
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 760;
constexpr int kLogPaneHeight = 170;
constexpr int kStatusLineHeight = 22;
// The picture drawn is sampled down to at most this many pixels a side.
constexpr int kPictureSide = 2048;
constexpr UINT_PTR kFollowTimer = 1;
constexpr UINT kFollowEveryMs = 15;
constexpr COLORREF kBackdrop = RGB(96, 96, 96);

std::wstring Wide(const std::string& text) { return common::Wide(text).value_or(L"?"); }

// Marks the window busy while a command, a send or a modal dialog of its own runs, so that the
// menu and the timer wait for it, whatever way it ends.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};

std::wstring NameOf(const std::wstring& source) {
    const size_t slash = source.find_last_of(L"\\/");
    return slash == std::wstring::npos ? source : source.substr(slash + 1);
}

void RegisterClassOnce(WNDPROC procedure) {
    WNDCLASSEXW type{};
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kEditorWindowClass, &type)) return;
    type.cbSize = sizeof type;
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    type.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    type.hbrBackground = nullptr;  // the picture area is painted whole
    type.lpszClassName = kEditorWindowClass;
    if (!RegisterClassExW(&type)) throw std::runtime_error("cannot register the editor window");
}

}  // namespace

EditorWindow::EditorWindow(const Options& options, ExportSession& session,
                           stand_in::Catalog catalog, const std::vector<std::string>& lines)
    : options_(options), session_(session), catalog_(std::move(catalog)) {
    RegisterClassOnce(Procedure);
    window_ = CreateWindowExW(WS_EX_ACCEPTFILES, kEditorWindowClass, kEditorTitle,
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                              kWindowWidth, kWindowHeight, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!window_) throw std::runtime_error("cannot make the editor window");
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    logPane_ = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0, 0,
        0, window_, HMENU(INT_PTR(kLogPaneId)), instance, nullptr);
    statusLine_ =
        CreateWindowExW(0, L"STATIC", L"Ready", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 0, 0,
                        0, window_, HMENU(INT_PTR(kStatusLineId)), instance, nullptr);
    // A session's log outgrows the control's first limit of some 30000 characters.
    SendMessageW(logPane_, EM_SETLIMITTEXT, 0, 0);
    const HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    SendMessageW(logPane_, WM_SETFONT, WPARAM(font), FALSE);
    SendMessageW(statusLine_, WM_SETFONT, WPARAM(font), FALSE);
    BuildMenu();
    Layout();
    for (const std::string& line : lines) Log(line);
    if (catalog_.entries.empty())
        Log("error: there are no export commands in " + Utf8(options_.pluginsFolder));
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
}

EditorWindow::~EditorWindow() {
    follower_.reset();
    if (IsWindow(window_)) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

LRESULT CALLBACK EditorWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<EditorWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    try {
        if (!self->window_) self->window_ = window;
        return self->Handle(message, wParam, lParam);
    } catch (const std::exception& failure) {
        self->Log(std::string("error: ") + failure.what());
    } catch (...) {
        self->Log("error: an unexpected failure in the editor window");
    }
    return 0;
}

LRESULT EditorWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            Layout();
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_COMMAND:
            if (lParam == 0) Command(LOWORD(wParam));
            return 0;
        case WM_DROPFILES: {
            const HDROP drop = HDROP(wParam);
            wchar_t path[MAX_PATH] = {};
            const UINT length = DragQueryFileW(drop, 0, path, MAX_PATH);
            DragFinish(drop);
            if (length > 0 && length < MAX_PATH && !busy_) Open(path);
            return 0;
        }
        case WM_TIMER:
            if (wParam == kFollowTimer && follower_ && !busy_) {
                const BusyScope busy(busy_);
                follower_->Poll();
            }
            return 0;
        case WM_CLOSE:
            if (!busy_) DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            KillTimer(window_, kFollowTimer);
            follower_.reset();
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void EditorWindow::Command(UINT id) {
    if (busy_) return;
    if (id >= kMenuExportFirst && id < kMenuExportFirst + catalog_.entries.size()) {
        RunExport(id - kMenuExportFirst);
    } else if (id == kMenuOpen) {
        ChooseFile();
    } else if (id == kMenuReload && !source_.empty()) {
        Open(source_);
    } else if (id == kMenuFollow) {
        Follow(!follower_);
    } else if (id == kMenuExit) {
        DestroyWindow(window_);
    }
}

bool EditorWindow::Open(const std::wstring& named) {
    // A file is kept by its full path, so that Reload and Follow file find it again.
    const DWORD attributes = GetFileAttributesW(named.c_str());
    const std::wstring source =
        attributes == INVALID_FILE_ATTRIBUTES ? named : common::FullPath(named);
    stand_in::Document document;
    std::string error;
    if (!OpenDocument(source, document, error) ||
        (!options_.pixelAspect.empty() &&
         !ParsePixelAspect(options_.pixelAspect, document.pixelAspect, error))) {
        Log("error: " + error);
        Status("Not opened: " + error);
        return false;
    }
    if (follower_ && source != source_) Follow(false);
    Shown(document, source);
    Log("document: " + Utf8(source) + " (" + DescribeDocument(document) + ")");
    if (!document.note.empty()) Log("notice: " + document.note);
    Status("Opened " + Utf8(NameOf(source)));
    return true;
}

void EditorWindow::Shown(const stand_in::Document& document, const std::wstring& source) {
    document_ = document;
    source_ = source;
    picture_ = PictureOf(document, kPictureSide);
    const std::wstring title = NameOf(source) + L" - " + Wide(ModeName(document.mode)) + L" " +
                               std::to_wstring(document.width) + L" x " +
                               std::to_wstring(document.height) + L" - " + kEditorTitle;
    SetWindowTextW(window_, title.c_str());
    UpdateMenu();
    InvalidateRect(window_, nullptr, FALSE);
}

void EditorWindow::BuildMenu() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    exportMenu_ = CreatePopupMenu();
    for (size_t i = 0; i < catalog_.entries.size(); ++i)
        AppendMenuW(exportMenu_, MF_STRING, kMenuExportFirst + i,
                    Wide(catalog_.entries[i].command.name).c_str());
    AppendMenuW(file, MF_STRING, kMenuOpen, L"&Open...");
    AppendMenuW(file, MF_STRING, kMenuReload, L"&Reload");
    AppendMenuW(file, MF_POPUP, UINT_PTR(exportMenu_), L"&Export");
    AppendMenuW(file, MF_STRING, kMenuFollow, L"&Follow file");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, kMenuExit, L"E&xit");
    AppendMenuW(bar, MF_POPUP, UINT_PTR(file), L"&File");
    SetMenu(window_, bar);
    UpdateMenu();
}

// The Export entries are offered as the catalogue's enabling rules say for the document's
// mode; nothing is offered without a document, and only a file can be followed or reloaded.
void EditorWindow::UpdateMenu() {
    HMENU bar = GetMenu(window_);
    for (size_t i = 0; i < catalog_.entries.size(); ++i) {
        const bool offered =
            document_ && stand_in::IsOfferedFor(catalog_.entries[i].command, document_->mode);
        EnableMenuItem(exportMenu_, UINT(kMenuExportFirst + i),
                       MF_BYCOMMAND | (offered ? MF_ENABLED : MF_GRAYED));
    }
    EnableMenuItem(bar, kMenuReload, MF_BYCOMMAND | (source_.empty() ? MF_GRAYED : MF_ENABLED));
    EnableMenuItem(bar, kMenuFollow, MF_BYCOMMAND | (IsFile() ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(bar, kMenuFollow, MF_BYCOMMAND | (follower_ ? MF_CHECKED : MF_UNCHECKED));
}

void EditorWindow::Layout() {
    RECT client{};
    GetClientRect(window_, &client);
    const int width = client.right, height = client.bottom;
    if (logPane_)
        MoveWindow(logPane_, 0, height - kStatusLineHeight - kLogPaneHeight, width, kLogPaneHeight,
                   TRUE);
    if (statusLine_)
        MoveWindow(statusLine_, 4, height - kStatusLineHeight + 3, width - 8, kStatusLineHeight - 3,
                   TRUE);
    InvalidateRect(window_, nullptr, FALSE);
}

void EditorWindow::Paint() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window_, &paint);
    RECT client{};
    GetClientRect(window_, &client);
    RECT area = client;
    area.bottom = std::max<LONG>(0, client.bottom - kStatusLineHeight - kLogPaneHeight);
    RECT status = client;
    status.top = area.bottom + kLogPaneHeight;
    FillRect(dc, &status, GetSysColorBrush(COLOR_BTNFACE));
    const HBRUSH backdrop = CreateSolidBrush(kBackdrop);
    FillRect(dc, &area, backdrop);
    DeleteObject(backdrop);
    if (document_ && !picture_.pixels.empty()) {
        const Placed placed = FitInArea(document_->width, document_->height, document_->pixelAspect,
                                        area.right, area.bottom);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = picture_.width;
        info.bmiHeader.biHeight = -picture_.height;  // the top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, placed.left, placed.top, placed.width, placed.height, 0, 0,
                      picture_.width, picture_.height, picture_.pixels.data(), &info,
                      DIB_RGB_COLORS, SRCCOPY);
    }
    EndPaint(window_, &paint);
}

void EditorWindow::RunExport(size_t index) {
    const stand_in::CatalogEntry& entry = catalog_.entries[index];
    if (!document_ || !stand_in::IsOfferedFor(entry.command, document_->mode)) return;
    Status("Running \"" + entry.command.name + "\"...");
    Log("run \"" + entry.command.name + "\" on " + Utf8(source_));
    const DialogScript confirm;
    SendOutcome sent;
    std::string error;
    bool ran = false;
    {
        const BusyScope busy(busy_);
        ran = session_.Send(entry, *document_, source_, options_.scripted ? &confirm : nullptr,
                            sent, error);
    }
    if (!ran) {
        Log("error: " + error);
        Status("\"" + entry.command.name + "\" could not run: " + error);
        return;
    }
    for (const std::string& line : sent.deviceLines) Log(line);
    for (const std::string& line : sent.report.lines) Log(line);
    if (!sent.saveError.empty()) Log("error: the settings were not stored: " + sent.saveError);
    Status("\"" + entry.command.name + "\": result " + std::to_string(sent.result) + ": " +
           MeaningOf(sent.result));
    SetForegroundWindow(window_);
}

void EditorWindow::ChooseFile() {
    wchar_t path[MAX_PATH] = {};
    OPENFILENAMEW choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = window_;
    choice.lpstrFilter =
        L"Images (*.png, *.bmp, *.tif, *.jpg)\0*.png;*.bmp;*.tif;*.tiff;*.jpg;*.jpeg\0"
        L"All files\0*.*\0";
    choice.lpstrFile = path;
    choice.nMaxFile = MAX_PATH;
    choice.lpstrTitle = L"Open";
    choice.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    bool chosen = false;
    {
        const BusyScope busy(busy_);
        chosen = GetOpenFileNameW(&choice) != 0;
    }
    if (chosen) Open(path);
}

void EditorWindow::Follow(bool on) {
    KillTimer(window_, kFollowTimer);
    follower_.reset();
    if (on && IsFile()) {
        const stand_in::CatalogEntry* entry = stand_in::FindCommand(catalog_, kFollowCommandName);
        if (!entry) {
            Log(std::string("error: there is no export command \"") + kFollowCommandName +
                "\" to follow the file with");
        } else {
            std::optional<DialogScript> script;
            if (options_.scripted) script = DialogScript{};
            follower_ = std::make_unique<FileFollower>(
                session_, *entry, source_, options_.pixelAspect, script,
                [this](const std::string& line) { Log(line); },
                [this](const stand_in::Document& document) { Shown(document, source_); });
            Log("following " + Utf8(source_) + ": every save is sent to the device");
            Status("Following " + Utf8(NameOf(source_)));
            {
                const BusyScope busy(busy_);
                follower_->SendNow();
            }
            SetTimer(window_, kFollowTimer, kFollowEveryMs, nullptr);
        }
    } else if (!on) {
        Status("Not following the file");
    }
    UpdateMenu();
}

void EditorWindow::Log(const std::string& line) {
    if (!logPane_) return;
    const std::wstring text = Wide(line) + L"\r\n";
    const int end = GetWindowTextLengthW(logPane_);
    SendMessageW(logPane_, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageW(logPane_, EM_REPLACESEL, FALSE, LPARAM(text.c_str()));
}

void EditorWindow::Status(const std::string& text) {
    if (statusLine_) SetWindowTextW(statusLine_, Wide(text).c_str());
}

// A document opened from a file, not made from a card or a description.
bool EditorWindow::IsFile() const {
    if (source_.empty()) return false;
    const DWORD attributes = GetFileAttributesW(source_.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int RunEditor(const Options& options) {
    std::vector<std::string> lines;
    stand_in::Catalog catalog =
        ReadCatalog(options, [&](const std::string& line) { lines.push_back(line); });
    ExportSession session(options, false);
    for (const std::string& notice : session.notices()) lines.push_back("notice: " + notice);
    EditorWindow window(options, session, std::move(catalog), lines);
    if (!options.operands.empty()) window.Open(options.operands[0]);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The window is gone: what the device says as it stops goes to the console.
    for (const std::string& line : session.StopDevices()) PrintLine(line);
    return kExitSuccess;
}

}  // namespace command_line
