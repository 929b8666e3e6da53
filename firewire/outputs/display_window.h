// The display output: a borderless window that covers one display exactly, as a television
// on the graphics card's second output, with the last frame at the device's display aspect
// and black around it, fitted or at a whole number of rows per line; no caption, no pointer,
// and guides only when the settings ask. Escape closes it while it has the focus, and so
// does the device stopping; the next frame opens it again. When the display is not there
// (at a frame, or when the system's displays change) the picture goes to the windowed
// monitor on the main display and the log says so; it comes back to the display as soon as
// the display does.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "firewire/outputs/display_picture.h"
#include "firewire/outputs/frame_sink.h"
#include "firewire/outputs/library_window.h"
#include "firewire/outputs/monitor_window.h"

namespace fwsim {

constexpr wchar_t kDisplayWindowClass[] = L"FireWireDisplayWindow";

class DisplayWindow : public FrameSink, private WindowContent {
public:
    // monitorShown: the windowed monitor shows every frame already, so a missing display
    // needs no monitor of its own; otherwise its own has the windowed monitor's guides.
    DisplayWindow(const DisplayOutput& settings, bool monitorShown, MonitorGuides monitorGuides)
        : settings_(settings), monitorShown_(monitorShown), monitorGuides_(monitorGuides) {}

    int32_t Consume(const ShownFrame& frame, std::string& note) override;
    // A device that stops, or whose graph is torn down, sends no picture: the window closes.
    void DeviceRunning(bool running) override;

private:
    void Paint(HDC dc, const RECT& client) const override;
    bool Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // Shows the kept frame where it belongs now: on the display, or on the fallback monitor.
    int32_t Show(std::string& note);
    int32_t ShowOnDisplay(int left, int top, int width, int height);
    int32_t FallBack(std::string& note);
    void Render(int width, int height);

    DisplayOutput settings_;
    bool monitorShown_;
    MonitorGuides monitorGuides_;
    std::vector<uint8_t> frame_;   // a copy of the last frame: the caller's is freed
    ShownFrame shown_;             // its description; bytes point into frame_
    std::vector<uint8_t> marked_;  // the frame striped by the range check
    size_t outside_ = 0;           // its pixels outside the legal range
    std::vector<display_picture::AxisStep> columns_, rows_;
    display_picture::Area picture_;
    std::vector<uint32_t> canvas_;  // the whole display's pixels, top row first
    int canvasWidth_ = 0, canvasHeight_ = 0;
    std::unique_ptr<MonitorWindow> fallback_;
    // Declared last: the window goes first, while what it paints is still there.
    LibraryWindow window_{kDisplayWindowClass, false, *this};
};

}  // namespace fwsim
