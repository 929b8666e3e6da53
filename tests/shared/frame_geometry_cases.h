// Cases of the frame geometry shared by the native tests and the 32-bit tests under Wine:
// both builds must give the same rectangles and the same doubles, bit for bit.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "module/render/frame_geometry.h"

namespace geometry_cases {

using frame_math::GeometryInputs;

struct Device {
    int32_t outputMode;
    uint8_t aspectRatio;
};
constexpr Device kNtsc43{0, 0};
constexpr Device kNtsc169{0, 1};
constexpr Device kPal43{1, 0};
constexpr Device kPal169{1, 1};

constexpr int32_t kDoNotScale = 0;
constexpr int32_t kScaleToFit = 1;
constexpr int32_t kCenter = 0;
constexpr int32_t kCropTo43 = 1;
constexpr int32_t kPillarbox = 1;
constexpr int32_t kLetterbox = 2;
constexpr int32_t kCropTo149 = 3;

constexpr std::optional<int32_t> kSquare = std::nullopt;  // pixel aspect not applied

inline GeometryInputs Inputs(int16_t columns, int16_t rows, std::optional<int32_t> pixelAspect,
                             Device device, int32_t imageSize, int32_t placement) {
    GeometryInputs in;
    in.columns = columns;
    in.rows = rows;
    in.pixelAspect = pixelAspect;
    in.outputMode = device.outputMode;
    in.aspectRatio = device.aspectRatio;
    in.imageSize = imageSize;
    in.placement = placement;
    return in;
}

struct GeometryCase {
    const char* name;
    GeometryInputs inputs;
    PixelRect source;
    PixelRect destination;
};

inline std::vector<GeometryCase> WorkedCases() {
    return {
        // The worked table.
        {"Ntsc720x480VideoAspect",
         Inputs(720, 480, 58982, kNtsc43, kDoNotScale, kCenter),
         {0, 0, 480, 720},
         {0, 0, 480, 720}},
        {"Ntsc720x480Square",
         Inputs(720, 480, kSquare, kNtsc43, kDoNotScale, kCenter),
         {0, 41, 480, 678},
         {0, 46, 480, 766}},
        {"Pal720x576VideoAspect",
         Inputs(720, 576, 69905, kPal43, kDoNotScale, kCenter),
         {0, 0, 576, 720},
         {0, 0, 576, 720}},
        {"Pal169Hd1080Fit",
         Inputs(1920, 1080, 65536, kPal169, kScaleToFit, kCenter),
         {0, 0, 1080, 1920},
         {0, 0, 576, 716}},
        {"Pal169Hd1080Center",
         Inputs(1920, 1080, 65536, kPal169, kDoNotScale, kCenter),
         {252, 446, 828, 1474},
         {252, 312, 828, 1032}},
        {"Ntsc720x480WideAspectLetterbox",
         Inputs(720, 480, 78643, kNtsc43, kDoNotScale, kLetterbox),
         {0, 0, 480, 720},
         {0, 0, 355, 720}},
        {"Ntsc720x480WideAspectCrop149",
         Inputs(720, 480, 78643, kNtsc43, kDoNotScale, kCropTo149),
         {0, 54, 480, 666},
         {0, 63, 408, 783}},
        {"Ntsc169VideoAspectPillarbox",
         Inputs(720, 480, 58982, kNtsc169, kDoNotScale, kPillarbox),
         {0, 0, 480, 720},
         {0, 0, 480, 547}},
        {"Ntsc640x480SquareFit",
         Inputs(640, 480, kSquare, kNtsc43, kScaleToFit, kCenter),
         {0, 0, 480, 640},
         {0, 0, 478, 720}},
        {"Pal3000x2000SquareLetterbox",
         Inputs(3000, 2000, kSquare, kPal43, kDoNotScale, kLetterbox),
         {729, 1140, 1270, 1860},
         {775, 1140, 1351, 1860}},
        {"Pal1000x3000SquareFit",
         Inputs(1000, 3000, kSquare, kPal43, kScaleToFit, kCenter),
         {0, 0, 3000, 1000},
         {0, 0, 576, 180}},

        // Edge cases: a small document is not enlarged; Fit can overshoot the frame's height
        // because w is truncated before dividing, or give no lines at all.
        {"Ntsc300x200Square",
         Inputs(300, 200, kSquare, kNtsc43, kDoNotScale, kCenter),
         {0, 0, 200, 300},
         {0, 0, 200, 338}},
        {"Ntsc4x3FitTallerThanFrame",
         Inputs(4, 3, kSquare, kNtsc43, kScaleToFit, kCenter),
         {0, 0, 3, 4},
         {0, 0, 540, 720}},
        {"Ntsc640x1FitNoLines",
         Inputs(640, 1, kSquare, kNtsc43, kScaleToFit, kCenter),
         {0, 0, 1, 640},
         {0, 0, 0, 720}},
        // rows / L = 2.11875 equals w x (1/720) for w = 1525.4999999999998, so the width
        // fills the frame; w / 720 would fall just short and give (0, 0, 480, 719).
        {"NtscFitEqualityTakesWidthBranch",
         Inputs(1350, 1017, kSquare, kNtsc43, kScaleToFit, kCenter),
         {0, 0, 1017, 1350},
         {0, 0, 480, 720}},
        // A one-pixel PAL document: W = T(0.94) = 0 only multiplies, never divides.
        {"Pal1x1FitNoColumns",
         Inputs(1, 1, kSquare, kPal43, kScaleToFit, kCenter),
         {0, 0, 1, 1},
         {0, 0, 576, 0}},

        // The order of operations shows in the rectangles. 480 x (1/540) is one ulp above
        // 480 / 540, so P = 3.0 gives P / D = 3.3749999999999996 and r = 3.37 (3.38 with the
        // division): 100 columns become 337.
        {"NtscMultipliedDeviceFactor",
         Inputs(100, 100, 196608, kNtsc43, kDoNotScale, kCenter),
         {0, 0, 100, 100},
         {0, 0, 100, 337}},
        // 70 x 0.01 is 0.7000000000000001, not the literal 0.7: 720 columns become
        // T(504.00000000000006) = 504, where 0.7 would give 503.
        {"Pal169HundredthsProductFirst",
         Inputs(720, 576, kSquare, kPal169, kDoNotScale, kCenter),
         {0, 0, 576, 720},
         {0, 0, 576, 504}},

        // Lengths beyond 16 bits do not wrap: T(30000 x 1.13) = 33900 is centred on 720
        // columns from (33900 - 720) / 2 = 16590; T(720 / 1.13) = 637 columns are read
        // from (30000 - 637) / 2 = 14681.
        {"WideDocumentBeyondSixteenBits",
         Inputs(30000, 400, kSquare, kNtsc43, kDoNotScale, kCenter),
         {0, 14681, 400, 15318},
         {0, 16590, 400, 17310}},

        // Pixel aspects that leave no usable ratio count as a failed property: square pixels.
        {"ZeroPixelAspect",
         Inputs(720, 480, 0, kNtsc43, kDoNotScale, kCenter),
         {0, 41, 480, 678},
         {0, 46, 480, 766}},
        {"NegativePixelAspect",
         Inputs(720, 480, -58982, kNtsc43, kDoNotScale, kCenter),
         {0, 41, 480, 678},
         {0, 46, 480, 766}},
        {"TinyPixelAspectRoundsToZero",
         Inputs(640, 480, 2900, kNtsc43, kScaleToFit, kCenter),
         {0, 0, 480, 640},
         {0, 0, 478, 720}},

        // A document without rows or columns reads nothing and places nothing.
        {"NoColumnsFit",
         Inputs(0, 480, kSquare, kNtsc43, kScaleToFit, kCenter),
         {0, 0, 0, 0},
         {0, 0, 0, 0}},
        {"NoRowsCenter",
         Inputs(720, 0, kSquare, kPal43, kDoNotScale, kCenter),
         {0, 0, 0, 0},
         {0, 0, 0, 0}},
        {"NegativeSize",
         Inputs(-5, -7, kSquare, kNtsc43, kDoNotScale, kLetterbox),
         {0, 0, 0, 0},
         {0, 0, 0, 0}},
    };
}

struct RoundingCase {
    const char* name;
    double input;
    double expected;
};

// Expected values are the doubles h x 0.01 + i gives; where that differs from the decimal
// literal the hexadecimal form is written.
inline std::vector<RoundingCase> RoundingCases() {
    return {
        {"FractionBelowFiveHundredthsDropped", 1.046875, 1.0},
        {"FiveHundredthsGoesAboveItsDigit", 1.0546875, 1.06},
        {"SixHundredthsGoesAboveItsDigit", 1.0625, 1.07},
        {"HalfThousandthRoundsUp", 1.125, 1.13},
        {"JustBelowOneBecomesOne", 0.99609375, 1.0},
        {"NearestHundredthDown", 0.9921875, 0.99},
        {"TwelveAndAHalfThousandthsDropped", 1.0125, 1.0},
        {"FortyNineThousandthsDropped", 1.049, 1.0},
        {"FiveHundredthsExactly", 1.05, 1.06},
        {"FiftyFourThousandths", 1.054, 1.06},
        {"NineHundredths", 1.09, 1.1},
        {"NinetyFourHundredthsAboveTheLiteral", 0.9375, 0x1.e147ae147ae15p-1},
        {"ThousandthsProductRoundsUp", 0.995, 1.0},
        {"StoredBelowTwoPointOhFive", 2.05, 2.0},
        {"NtscVideoAspectRatio", 1.0124931335449219, 1.0},
        {"PalVideoAspectRatio", 0.9999990463256836, 1.0},
        {"PalWideSquareSeventyHundredths", 0.703125, 0x1.6666666666667p-1},
        {"NtscWideAspect", 1.349996566772461, 1.35},
        {"NtscWideVideoAspect", 0.7593698501586914, 0.76},
        {"BelowFiveHundredthsIsZero", 0.0449, 0.0},
        {"Zero", 0.0, 0.0},
    };
}

struct EquivalentSettings {
    const char* name;
    GeometryInputs first;
    GeometryInputs second;
};

inline std::vector<std::pair<int16_t, int16_t>> DocumentSizes() {
    return {{720, 480},   {720, 576}, {300, 200}, {1920, 1080},  {3000, 2000},
            {1000, 3000}, {4, 3},     {640, 1},   {32767, 32767}};
}

inline std::vector<EquivalentSettings> EquivalentSettingsCases() {
    const auto in = [](std::optional<int32_t> p, Device d, int32_t size, int32_t placement) {
        return Inputs(0, 0, p, d, size, placement);
    };
    return {
        {"CropTo43IsCenter", in(58982, kNtsc43, kDoNotScale, kCropTo43),
         in(58982, kNtsc43, kDoNotScale, kCenter)},
        {"PillarboxIsCenter", in(kSquare, kPal169, kDoNotScale, kPillarbox),
         in(kSquare, kPal169, kDoNotScale, kCenter)},
        {"Placement4IsCrop149", in(78643, kNtsc43, kDoNotScale, 4),
         in(78643, kNtsc43, kDoNotScale, kCropTo149)},
        {"Placement5IsCrop149", in(kSquare, kPal43, kDoNotScale, 5),
         in(kSquare, kPal43, kDoNotScale, kCropTo149)},
        {"PlacementMinus1IsCrop149", in(kSquare, kNtsc43, kDoNotScale, -1),
         in(kSquare, kNtsc43, kDoNotScale, kCropTo149)},
        {"FitIgnoresPlacementOn43", in(kSquare, kNtsc43, kScaleToFit, kCropTo149),
         in(kSquare, kNtsc43, kScaleToFit, kCenter)},
        {"WidePlacement2IsCenter", in(kSquare, kNtsc169, kDoNotScale, 2),
         in(kSquare, kNtsc169, kDoNotScale, kCenter)},
        {"WidePlacement7IsCenter", in(58982, kPal169, kDoNotScale, 7),
         in(58982, kPal169, kDoNotScale, kCenter)},
        {"WideFitPlacement2IsFit", in(kSquare, kPal169, kScaleToFit, 2),
         in(kSquare, kPal169, kScaleToFit, kCenter)},
        {"NonZeroImageSizeIsFit", in(kSquare, kPal43, 5, kCenter),
         in(kSquare, kPal43, kScaleToFit, kCenter)},
        {"NonZeroAspectRatioIsWide", Inputs(0, 0, kSquare, Device{1, 7}, kDoNotScale, kCenter),
         in(kSquare, kPal169, kDoNotScale, kCenter)},
        {"NonZeroOutputModeIsPal", Inputs(0, 0, kSquare, Device{-3, 0}, kScaleToFit, kCenter),
         in(kSquare, kPal43, kScaleToFit, kCenter)},
        {"OnePixelAspectIsSquare", in(1, kNtsc43, kDoNotScale, kCenter),
         in(kSquare, kNtsc43, kDoNotScale, kCenter)},
    };
}

}  // namespace geometry_cases
