// The monitor: a top-level window that shows the last frame at the device's display aspect,
// as the television on the device's output would. It is made on the thread that shows the
// first frame and is painted by that thread's message loop (the host's), never from inside
// FWG_ShowImage. On request it outlines the action-safe and title-safe areas and stripes
// the pixels outside the legal video range; both are drawn on the window only, never into
// the frame that other outputs receive.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "firewire/outputs/frame_sink.h"

namespace fwsim {

constexpr wchar_t kMonitorWindowClass[] = L"FireWireMonitorWindow";
constexpr COLORREF kActionSafeColour = RGB(255, 255, 0);
constexpr COLORREF kTitleSafeColour = RGB(0, 255, 255);

struct MonitorGuides {
    bool safeAreas = false;
    bool rangeCheck = false;
};

class MonitorWindow : public FrameSink {
public:
    explicit MonitorWindow(MonitorGuides guides) : guides_(guides) {}
    ~MonitorWindow() override;

    int32_t Consume(const ShownFrame& frame, std::string& note) override;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool EnsureWindow();
    void UpdateCaption() const;
    void Paint(HDC dc) const;
    void PaintSafeAreas(HDC dc, const RECT& picture) const;

    MonitorGuides guides_;
    std::vector<uint8_t> picture_;  // a copy: the caller's frame is freed after the call
    int lines_ = 0;
    VideoStandard standard_ = VideoStandard::kNtsc;
    DisplayAspect aspect_ = DisplayAspect::kStandard;
    HWND window_ = nullptr;
};

}  // namespace fwsim
