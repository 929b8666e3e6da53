#include "firewire/outputs/monitor_window.h"

#include <string>

#include "common/system_message.h"
#include "firewire/library/device_status.h"
#include "firewire/outputs/display_picture.h"
#include "interface/device_library.h"

namespace fwsim {

namespace {

constexpr int kClientHeight = 480;
constexpr int kStandardClientWidth = 640;    // 4:3
constexpr int kWidescreenClientWidth = 854;  // 16:9, rounded up
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

int ClientWidthFor(DisplayAspect aspect) {
    return aspect == DisplayAspect::kWidescreen ? kWidescreenClientWidth : kStandardClientWidth;
}

}  // namespace

int32_t MonitorWindow::Consume(const ShownFrame& frame, std::string& note) {
    const size_t outside = CopyForShowing(frame.bytes, frame.lines, guides_.rangeCheck, picture_);
    lines_ = frame.lines;
    standard_ = frame.standard;
    aspect_ = frame.aspect;
    RECT outer{0, 0, ClientWidthFor(aspect_), kClientHeight};
    AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
    if (!window_.Ensure(kStyle, 0, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                        outer.bottom - outer.top, SW_SHOWNOACTIVATE)) {
        note = "the monitor window could not be made (" +
               common::DescribeSystemError(GetLastError()) + ")";
        return kUnexpected;
    }
    UpdateCaption();
    InvalidateRect(window_.handle(), nullptr, FALSE);
    note = "monitor";
    if (guides_.rangeCheck) note += RangeNote(outside);
    return kOk;
}

void MonitorWindow::UpdateCaption() const {
    std::wstring caption = L"FireWire Monitor - ";
    caption += standard_ == VideoStandard::kPal ? L"PAL" : L"NTSC";
    caption += aspect_ == DisplayAspect::kWidescreen ? L" 16:9" : L" 4:3";
    SetWindowTextW(window_.handle(), caption.c_str());
}

void MonitorWindow::Paint(HDC dc, const RECT& client) const {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (picture_.empty()) return;
    const display_picture::Area fitted =
        display_picture::FitArea(client.right - client.left, client.bottom - client.top,
                                 display_picture::AspectOf(aspect_ == DisplayAspect::kWidescreen));
    const RECT area{client.left + fitted.left, client.top + fitted.top,
                    client.left + fitted.left + fitted.width,
                    client.top + fitted.top + fitted.height};

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = device_api::kFrameWidth;
    info.bmiHeader.biHeight = lines_;  // positive: the first line stored is the bottom one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 8 * device_api::kBytesPerPixel;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, 0, 0,
                  device_api::kFrameWidth, lines_, picture_.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    if (guides_.safeAreas) DrawSafeAreas(dc, area);
}

bool MonitorWindow::Handle(HWND, UINT, WPARAM, LPARAM, LRESULT&) { return false; }

}  // namespace fwsim
