/*
 * Shows frames on the display the settings name, and on a monitor window when that display is not
 * there. Consume keeps a copy of the frame and Show looks the display up, renders into canvas_ and
 * places the window; Paint later copies canvas_ to the screen. A change of displays runs Show
 * again on the kept frame, with no new call from the device. Stopping the device drops the frame
 * and both windows.
 */
#include "firewire/outputs/display_window.h"

#include "common/display_list.h"
#include "common/system_message.h"
#include "firewire/library/device_log.h"
#include "firewire/library/device_status.h"
#include "firewire/outputs/display_choice.h"
#include "firewire/outputs/guide_drawing.h"
#include "interface/device_library.h"

namespace fwsim {

namespace {

// A window with no frame: its client area is the display's whole rectangle.
constexpr DWORD kStyle = WS_POPUP;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;  // not in the task bar: it is an output

}  // namespace

int32_t DisplayWindow::Consume(const ShownFrame& frame, std::string& note) {
    // The copy lets Show draw this frame again later without the caller's memory. shown_.bytes is
    // set after the assign, which may move the buffer, and dv is cleared because its data is not
    // copied.
    frame_.assign(frame.bytes,
                  frame.bytes + static_cast<size_t>(frame.lines) * device_api::kFrameLineBytes);
    shown_ = frame;
    shown_.bytes = frame_.data();
    shown_.dv = nullptr;
    return Show(note);
}

// Only stopping matters here. With frame_ empty, a later WM_DISPLAYCHANGE has nothing to show and
// does nothing.
void DisplayWindow::DeviceRunning(bool running) {
    if (running) return;
    frame_.clear();
    fallback_.reset();
    window_.Close();
}

int32_t DisplayWindow::Show(std::string& note) {
    // Listed anew for each frame, so a display that was unplugged, moved or resized is noticed at
    // the next one.
    const std::vector<common::DisplayInfo> displays = common::ListDisplays();
    const common::DisplayInfo* display = ChooseDisplay(displays, settings_);
    if (display == nullptr) return FallBack(note);
    fallback_.reset();
    const int32_t status =
        ShowOnDisplay(display->left, display->top, display->width, display->height);
    if (status != kOk) {
        note = "the display window could not be made (" +
               common::DescribeSystemError(GetLastError()) + ")";
        return status;
    }
    note = "shown on " + DescribeDisplay(*display);
    if (settings_.rangeCheck) note += RangeNote(outside_);
    return kOk;
}

int32_t DisplayWindow::ShowOnDisplay(int left, int top, int width, int height) {
    // Rendered before the window is made or moved, so that a paint this causes finds a canvas of
    // the new size.
    Render(width, height);
    if (window_.handle() == nullptr) {
        if (!window_.Ensure(kStyle, kExStyle, left, top, width, height, SW_SHOWNOACTIVATE))
            return kUnexpected;
    } else {
        // SWP_SHOWWINDOW brings back a window that FallBack hid, and SWP_NOACTIVATE leaves the
        // keyboard focus where it is.
        SetWindowPos(window_.handle(), nullptr, left, top, width, height,
                     SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
    // A window that neither moved nor changed size would not repaint by itself. No erasing is
    // asked for, since Paint fills the background.
    InvalidateRect(window_.handle(), nullptr, FALSE);
    return kOk;
}

// The display window stays, hidden, so that it hears when the displays change.
int32_t DisplayWindow::FallBack(std::string& note) {
    if (window_.handle() != nullptr)
        ShowWindow(window_.handle(), SW_HIDE);
    else
        window_.Ensure(kStyle, kExStyle, 0, 0, 1, 1, SW_HIDE);
    note = WantedDisplayName(settings_) + " is not there";
    // With the picture already on a monitor window, a second one would only repeat it, so the
    // missing display is noted and the frame counts as shown.
    if (monitorShown_) {
        note += "; the picture is on the monitor window";
        return kOk;
    }
    // Made at the first frame that needs it and kept for the next ones, until the display is back
    // or the device stops.
    if (fallback_ == nullptr) fallback_ = std::make_unique<MonitorWindow>(monitorGuides_);
    std::string monitorNote;
    const int32_t status = fallback_->Consume(shown_, monitorNote);
    note += "; shown on the monitor window on the main display instead (" + monitorNote + ")";
    return status;
}

void DisplayWindow::Render(int width, int height) {
    using namespace display_picture;
    const Scaling scaling =
        settings_.scale == DisplayScale::kWhole ? Scaling::kWhole : Scaling::kFit;
    // The picture's place comes first because both tables take their length from it.
    picture_ = PlacePicture(width, height, AspectOf(shown_.aspect == DisplayAspect::kWidescreen),
                            shown_.lines, scaling);
    columns_.resize(static_cast<size_t>(picture_.width));
    rows_.resize(static_cast<size_t>(picture_.height));
    // Columns are interpolated in both scalings. Rows are repeated in whole scaling, so that 480
    // lines on 960 rows give two identical rows each instead of blending neighbours.
    MakeAxis(device_api::kFrameWidth, picture_.width, false, columns_.data());
    MakeAxis(shown_.lines, picture_.height, scaling == Scaling::kWhole, rows_.data());
    const uint8_t* source = frame_.data();
    outside_ = 0;
    // With the range check on, the picture is drawn from marked_ instead of frame_, and Show puts
    // the count from outside_ into its note.
    if (settings_.rangeCheck) {
        outside_ = CopyForShowing(frame_.data(), shown_.lines, true, marked_);
        source = marked_.data();
    }
    canvas_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Kept for Paint, which describes the canvas by these sizes and not by the client area it is
    // given.
    canvasWidth_ = width;
    canvasHeight_ = height;
    DrawPicture(source, shown_.lines, picture_, columns_.data(), rows_.data(), width, height,
                canvas_.data());
}

void DisplayWindow::Paint(HDC dc, const RECT& client) const {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The window can exist before anything was rendered, as when FallBack makes it hidden; it is
    // then plain black.
    if (canvas_.empty()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = canvasWidth_;
    info.bmiHeader.biHeight = -canvasHeight_;  // negative: the top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Copied pixel for pixel, since Render already made the canvas in the display's size.
    SetDIBitsToDevice(dc, 0, 0, canvasWidth_, canvasHeight_, 0, 0, 0, canvasHeight_, canvas_.data(),
                      &info, DIB_RGB_COLORS);
    // Drawn over the copied picture and not into canvas_. The canvas starts at the client area's
    // corner, so picture_ serves as it stands.
    if (settings_.guides) {
        const RECT picture{picture_.left, picture_.top, picture_.left + picture_.width,
                           picture_.top + picture_.height};
        DrawSafeAreas(dc, picture);
    }
}

// True means the message is dealt with and result is its answer; false leaves it to the caller.
bool DisplayWindow::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           LRESULT& result) {
    switch (message) {
        case WM_KEYDOWN:
            if (wParam != VK_ESCAPE) return false;
            // Escape takes away only the window; the kept frame stays.
            DestroyWindow(window);
            result = 0;
            return true;
        case WM_SETCURSOR:
            // Over the client area the pointer is hidden, and TRUE ends the message's handling so
            // that no cursor is set after it.
            if (LOWORD(lParam) != HTCLIENT) return false;
            SetCursor(nullptr);
            result = TRUE;
            return true;
        case WM_DISPLAYCHANGE:
            // Without a frame there is nothing to place anew. Otherwise Show may move the picture,
            // fall back or return to the display, and its note goes straight to the log because no
            // Consume call is there to take it.
            if (!frame_.empty()) {
                std::string note;
                const int32_t status = Show(note);
                WriteLogLine("display output, the displays changed: " + note +
                             (status == kOk ? "" : ", " + DescribeStatus(status)));
            }
            result = 0;
            return true;
        default:
            return false;
    }
}

}  // namespace fwsim
