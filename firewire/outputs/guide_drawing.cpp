#include "firewire/outputs/guide_drawing.h"

#include "firewire/outputs/monitor_guides.h"
#include "interface/device_library.h"

namespace fwsim {

namespace {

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

void DrawSafeAreas(HDC dc, const RECT& picture) {
    const monitor_guides::GuideRect whole{picture.left, picture.top, picture.right, picture.bottom};
    Outline(dc, monitor_guides::SafeArea(whole, monitor_guides::kActionSafePercent),
            kActionSafeColour);
    Outline(dc, monitor_guides::SafeArea(whole, monitor_guides::kTitleSafePercent),
            kTitleSafeColour);
}

size_t CopyForShowing(const uint8_t* frame, int lines, bool rangeCheck,
                      std::vector<uint8_t>& picture) {
    const size_t bytes = static_cast<size_t>(lines) * device_api::kFrameLineBytes;
    if (!rangeCheck) {
        picture.assign(frame, frame + bytes);
        return 0;
    }
    picture.resize(bytes);
    return monitor_guides::MarkOutOfRange(frame, lines, picture.data());
}

std::string RangeNote(size_t outside) {
    return " (" + std::to_string(outside) + " pixels outside the legal range)";
}

}  // namespace fwsim
