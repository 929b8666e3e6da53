#include "firewire/outputs/monitor_window.h"

#include <string>

#include "common/system_message.h"
#include "firewire/library/device_status.h"
#include "firewire/library/library_files.h"
#include "firewire/outputs/monitor_guides.h"
#include "interface/device_library.h"

namespace fwsim {

namespace {

constexpr int kClientHeight = 480;
constexpr int kStandardClientWidth = 640;    // 4:3
constexpr int kWidescreenClientWidth = 854;  // 16:9, rounded up

int ClientWidthFor(DisplayAspect aspect) {
    return aspect == DisplayAspect::kWidescreen ? kWidescreenClientWidth : kStandardClientWidth;
}

bool RegisterMonitorClass(WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    if (GetClassInfoExW(LibraryInstance(), kMonitorWindowClass, &windowClass)) return true;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = LibraryInstance();
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kMonitorWindowClass;
    return RegisterClassExW(&windowClass) != 0;
}

// The largest rectangle of the display aspect centred in the client area.
RECT PictureArea(const RECT& client, DisplayAspect aspect) {
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    int numerator = aspect == DisplayAspect::kWidescreen ? 16 : 4;
    int denominator = aspect == DisplayAspect::kWidescreen ? 9 : 3;
    int fittedWidth = height * numerator / denominator;
    int fittedHeight = height;
    if (fittedWidth > width) {
        fittedWidth = width;
        fittedHeight = width * denominator / numerator;
    }
    RECT area;
    area.left = client.left + (width - fittedWidth) / 2;
    area.top = client.top + (height - fittedHeight) / 2;
    area.right = area.left + fittedWidth;
    area.bottom = area.top + fittedHeight;
    return area;
}

// A pen selected into a device context for one drawing, with no brush filling.
class OutlinePen {
public:
    OutlinePen(HDC dc, COLORREF colour)
        : dc_(dc),
          pen_(CreatePen(PS_SOLID, 1, colour)),
          previousPen_(SelectObject(dc, pen_)),
          previousBrush_(SelectObject(dc, GetStockObject(NULL_BRUSH))) {}
    ~OutlinePen() {
        SelectObject(dc_, previousBrush_);
        SelectObject(dc_, previousPen_);
        DeleteObject(pen_);
    }
    OutlinePen(const OutlinePen&) = delete;
    OutlinePen& operator=(const OutlinePen&) = delete;

private:
    HDC dc_;
    HPEN pen_;
    HGDIOBJ previousPen_;
    HGDIOBJ previousBrush_;
};

void Outline(HDC dc, const monitor_guides::GuideRect& area, COLORREF colour) {
    OutlinePen pen(dc, colour);
    Rectangle(dc, area.left, area.top, area.right, area.bottom);
}

}  // namespace

MonitorWindow::~MonitorWindow() {
    // A window can only be destroyed by its own thread; at process exit it simply goes.
    if (window_ != nullptr && GetWindowThreadProcessId(window_, nullptr) == GetCurrentThreadId())
        DestroyWindow(window_);
}

int32_t MonitorWindow::Consume(const ShownFrame& frame, std::string& note) {
    const size_t bytes = static_cast<size_t>(frame.lines) * device_api::kFrameLineBytes;
    size_t outside = 0;
    if (guides_.rangeCheck) {
        picture_.resize(bytes);
        outside = monitor_guides::MarkOutOfRange(frame.bytes, frame.lines, picture_.data());
    } else {
        picture_.assign(frame.bytes, frame.bytes + bytes);
    }
    lines_ = frame.lines;
    standard_ = frame.standard;
    aspect_ = frame.aspect;
    if (!EnsureWindow()) {
        note = "the monitor window could not be made (" +
               common::DescribeSystemError(GetLastError()) + ")";
        return kUnexpected;
    }
    UpdateCaption();
    InvalidateRect(window_, nullptr, FALSE);
    note = "monitor";
    if (guides_.rangeCheck) {
        note += " (" + std::to_string(outside) + " pixels outside the legal range)";
    }
    return kOk;
}

bool MonitorWindow::EnsureWindow() {
    if (window_ != nullptr) return true;
    if (!RegisterMonitorClass(&Procedure)) return false;
    constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, ClientWidthFor(aspect_), kClientHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    // WM_NCCREATE records the window in window_.
    HWND created = CreateWindowExW(
        0, kMonitorWindowClass, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
        frame.bottom - frame.top, nullptr, nullptr, LibraryInstance(), this);
    if (created == nullptr) return false;
    // The host keeps the focus; the monitor only shows.
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    return true;
}

void MonitorWindow::UpdateCaption() const {
    std::wstring caption = L"FireWire Monitor - ";
    caption += standard_ == VideoStandard::kPal ? L"PAL" : L"NTSC";
    caption += aspect_ == DisplayAspect::kWidescreen ? L" 16:9" : L" 4:3";
    SetWindowTextW(window_, caption.c_str());
}

void MonitorWindow::Paint(HDC dc) const {
    RECT client;
    GetClientRect(window_, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (picture_.empty()) return;
    RECT area = PictureArea(client, aspect_);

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
    if (guides_.safeAreas) PaintSafeAreas(dc, area);
}

void MonitorWindow::PaintSafeAreas(HDC dc, const RECT& picture) const {
    const monitor_guides::GuideRect whole{picture.left, picture.top, picture.right, picture.bottom};
    Outline(dc, monitor_guides::SafeArea(whole, monitor_guides::kActionSafePercent),
            kActionSafeColour);
    Outline(dc, monitor_guides::SafeArea(whole, monitor_guides::kTitleSafePercent),
            kTitleSafeColour);
}

LRESULT MonitorWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // Paint covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window_, &paint);
            Paint(dc);
            EndPaint(window_, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            Paint(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_SIZE:
            InvalidateRect(window_, nullptr, FALSE);
            return 0;
        case WM_NCDESTROY: {
            HWND window = window_;
            window_ = nullptr;
            return DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

LRESULT CALLBACK MonitorWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == WM_NCCREATE) {
            auto self = static_cast<MonitorWindow*>(
                reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            self->window_ = window;
        }
        auto self = reinterpret_cast<MonitorWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr || self->window_ != window)
            return DefWindowProcW(window, message, wParam, lParam);
        return self->Handle(message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

}  // namespace fwsim
