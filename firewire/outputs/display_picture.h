// Where a frame stands on a display and how it is scaled there: the picture at the device's
// display aspect, centred, black around it, either as large as the display allows or with
// every frame line shown as the same whole number of display rows. Platform-free; nothing is
// allocated (the caller owns every table and canvas).
#pragma once

#include <cstdint>

namespace display_picture {

enum class Scaling {
    kFit,    // as large as the display allows
    kWhole,  // each line the same whole number of rows, the largest that fits
};

struct Area {
    int left = 0, top = 0, width = 0, height = 0;
};

// A display aspect as width:height, such as 4:3 or 16:9.
struct Aspect {
    int width = 4, height = 3;
};
inline Aspect AspectOf(bool widescreen) { return widescreen ? Aspect{16, 9} : Aspect{4, 3}; }

// The largest rectangle of the aspect centred in a space of width × height.
Area FitArea(int width, int height, Aspect aspect);

// The picture's place on a display of width × height for a frame of `lines` lines. Whole
// scaling takes the largest whole number of rows per line whose picture fits; a display
// too small for one row per line is fitted instead.
Area PlacePicture(int width, int height, Aspect aspect, int lines, Scaling scaling);

// One target position along an axis: the source sample at or before it and the weight, in
// 256ths, of the sample after.
struct AxisStep {
    int first = 0;
    int weight = 0;
};
constexpr int kWeightOne = 256;

// The steps of `target` positions spread over `source` samples, each at its centre (linear
// interpolation); `replicate` takes the sample under each centre alone (weight 0).
void MakeAxis(int source, int target, bool replicate, AxisStep* steps);

// The frame (720 pixels of blue, green, red a line, `lines` lines, the bottom one first)
// drawn into `area` of a canvas of canvasWidth × canvasHeight 32-bit pixels 0x00RRGGBB, top
// row first, black around it. `columns` holds area.width steps over 720 samples and `rows`
// area.height steps over `lines`, counted from the top line.
void DrawPicture(const uint8_t* frame, int lines, const Area& area, const AxisStep* columns,
                 const AxisStep* rows, int canvasWidth, int canvasHeight, uint32_t* canvas);

}  // namespace display_picture
