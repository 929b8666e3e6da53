// The stand-in editor's window: the open document drawn at its pixel aspect ratio and scaled
// to fit, its name, mode and size in the title, and a File menu with Open..., Reload, an
// Export submenu of every export command the catalogue found (greyed for the document's mode
// where the command is not offered), Follow file and Exit. Files dropped on the window open.
// An export command runs in the window's session, so the module, its device library and the
// device stay loaded between commands; what the command line prints for it appears in the log
// pane, and its result on the status line.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/catalog/catalog.h"
#include "host/cli/document_picture.h"
#include "host/cli/export_session.h"
#include "host/cli/file_follower.h"
#include "host/cli/options.h"

namespace command_line {

constexpr wchar_t kEditorWindowClass[] = L"ImagewerkEditorWindow";

// The File menu's commands; the Export submenu's entries follow kMenuExportFirst in the
// catalogue's order.
enum EditorMenu : UINT {
    kMenuOpen = 1001,
    kMenuReload = 1002,
    kMenuFollow = 1003,
    kMenuExit = 1004,
    kMenuExportFirst = 1100,
};
// The log pane and the status line, as child window ids.
constexpr int kLogPaneId = 201;
constexpr int kStatusLineId = 202;

class EditorWindow {
public:
    // The window is shown at once; `lines` are what the catalogue and the host reported as they
    // started, for the log pane. Throws when the window cannot be made.
    EditorWindow(const Options& options, ExportSession& session, stand_in::Catalog catalog,
                 const std::vector<std::string>& lines);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    HWND handle() const { return window_; }

    // Opens a document: an image file, or card:NAME and the other sources --document takes.
    // A document that cannot be opened is reported and the open one stays.
    bool Open(const std::wstring& source);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Command(UINT id);
    void Shown(const stand_in::Document& document, const std::wstring& source);
    void BuildMenu();
    void UpdateMenu();
    void Layout();
    void Paint();
    void RunExport(size_t index);
    void ChooseFile();
    void Follow(bool on);
    void Log(const std::string& line);
    void Status(const std::string& text);
    bool IsFile() const;

    Options options_;
    ExportSession& session_;
    const stand_in::Catalog catalog_;
    HWND window_ = nullptr;
    HWND logPane_ = nullptr;
    HWND statusLine_ = nullptr;
    HMENU exportMenu_ = nullptr;
    std::wstring source_;  // what the open document was opened from; empty: none yet
    std::optional<stand_in::Document> document_;
    Picture picture_;
    std::unique_ptr<FileFollower> follower_;
    bool busy_ = false;  // a command runs: the menu waits for it
};

// The editor's session: the window, until it is closed. Gives the program's exit status.
int RunEditor(const Options& options);

}  // namespace command_line
