// The monitor: a top-level window that shows the last frame at the device's display aspect,
// as the television on the device's output would. On request it outlines the action-safe
// and title-safe areas and stripes the pixels outside the legal video range; both are drawn
// on the window only, never into the frame that other outputs receive.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "firewire/outputs/frame_sink.h"
#include "firewire/outputs/guide_drawing.h"
#include "firewire/outputs/library_window.h"

namespace fwsim {

constexpr wchar_t kMonitorWindowClass[] = L"FireWireMonitorWindow";

struct MonitorGuides {
    bool safeAreas = false;
    bool rangeCheck = false;
};

class MonitorWindow : public FrameSink, private WindowContent {
public:
    explicit MonitorWindow(MonitorGuides guides) : guides_(guides) {}

    int32_t Consume(const ShownFrame& frame, std::string& note) override;

private:
    void Paint(HDC dc, const RECT& client) const override;
    bool Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void UpdateCaption() const;

    MonitorGuides guides_;
    std::vector<uint8_t> picture_;  // a copy: the caller's frame is freed after the call
    int lines_ = 0;
    VideoStandard standard_ = VideoStandard::kNtsc;
    DisplayAspect aspect_ = DisplayAspect::kStandard;
    // Declared last: the window goes first, while what it paints is still there.
    LibraryWindow window_{kMonitorWindowClass, true, *this};
};

}  // namespace fwsim
