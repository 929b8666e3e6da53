// The display output's frame math: where the picture stands on a display at the device's
// display aspect, fitted or at whole rows per line, and its scaling against the plain
// reference in doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "firewire/outputs/display_picture.h"
#include "interface/device_library.h"
#include "tests/shared/case_name.h"
#include "tests/shared/display_reference.h"

namespace {

using display_picture::Area;
using display_picture::AspectOf;
using display_picture::AxisStep;
using display_picture::Scaling;

struct PlaceCase {
    const char* name;
    int width, height;
    bool widescreen;
    int lines;
    Scaling scaling;
    Area area;
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, CentresThePictureAtTheDisplayAspect) {
    const PlaceCase& c = GetParam();
    const Area got = display_picture::PlacePicture(c.width, c.height, AspectOf(c.widescreen),
                                                   c.lines, c.scaling);
    EXPECT_EQ(got.left, c.area.left);
    EXPECT_EQ(got.top, c.area.top);
    EXPECT_EQ(got.width, c.area.width);
    EXPECT_EQ(got.height, c.area.height);
}

const PlaceCase kPlacements[] = {
    {"FullHdStandardFit", 1920, 1080, false, 480, Scaling::kFit, {240, 0, 1440, 1080}},
    {"FullHdWideFit", 1920, 1080, true, 576, Scaling::kFit, {0, 0, 1920, 1080}},
    {"SxgaStandardFit", 1280, 1024, false, 480, Scaling::kFit, {0, 32, 1280, 960}},
    {"SxgaWideFit", 1280, 1024, true, 480, Scaling::kFit, {0, 152, 1280, 720}},
    {"FullHdNtscWholeTwoRows", 1920, 1080, false, 480, Scaling::kWhole, {320, 60, 1280, 960}},
    {"FullHdPalWholeOneRow", 1920, 1080, false, 576, Scaling::kWhole, {576, 252, 768, 576}},
    {"FullHdNtscWideWhole", 1920, 1080, true, 480, Scaling::kWhole, {107, 60, 1706, 960}},
    // Two rows a line would be 1706 wide: one row a line is the most that fits across.
    {"SxgaWideWholeNarrowedToOneRow", 1280, 1024, true, 480, Scaling::kWhole, {213, 272, 853, 480}},
    {"UhdPalWholeThreeRows", 3840, 2160, false, 576, Scaling::kWhole, {768, 216, 2304, 1728}},
    // Fewer rows than lines: the picture is fitted instead.
    {"SmallDisplayWholeIsFitted", 640, 400, false, 480, Scaling::kWhole, {53, 0, 533, 400}},
    {"PortraitDisplayFit", 1080, 1920, false, 480, Scaling::kFit, {0, 555, 1080, 810}},
};

INSTANTIATE_TEST_SUITE_P(Table, Placement, ::testing::ValuesIn(kPlacements),
                         test_cases::CaseName());

// Each step sits at the target position's centre within half a 256th, the edges held.
TEST(Axis, StepsSitAtEachTargetCentre) {
    const int sizes[][2] = {{720, 1440}, {720, 1280}, {720, 853}, {480, 1080}, {576, 1080},
                            {720, 720},  {720, 533},  {576, 100}, {2, 7}};
    for (const auto& size : sizes) {
        const int source = size[0], target = size[1];
        std::vector<AxisStep> steps(size_t(target), AxisStep{-1, -1});
        display_picture::MakeAxis(source, target, false, steps.data());
        for (int i = 0; i < target; ++i) {
            double centre = (i + 0.5) * source / target - 0.5;
            centre = centre < 0 ? 0 : centre > source - 1 ? source - 1 : centre;
            const double got = steps[i].first + steps[i].weight / 256.0;
            EXPECT_NEAR(got, centre, 0.5 / 256 + 1e-12)
                << source << " to " << target << " at " << i;
            EXPECT_GE(steps[i].weight, 0);
            EXPECT_LT(steps[i].weight, display_picture::kWeightOne);
            EXPECT_LT(steps[i].first + (steps[i].weight != 0 ? 1 : 0), source);
        }
    }
}

TEST(Axis, ReplicatedRowsRepeatEachLineAlike) {
    const int lines = 480;
    for (int rowsPerLine : {1, 2, 3}) {
        std::vector<AxisStep> steps(size_t(lines * rowsPerLine));
        display_picture::MakeAxis(lines, lines * rowsPerLine, true, steps.data());
        for (int i = 0; i < lines * rowsPerLine; ++i) {
            EXPECT_EQ(steps[i].first, i / rowsPerLine) << rowsPerLine << " at " << i;
            EXPECT_EQ(steps[i].weight, 0);
        }
    }
}

struct DrawCase {
    const char* name;
    int width, height;  // the display
    bool widescreen;
    int lines;
    Scaling scaling;
};

// A frame of noise, the hardest case for interpolation: every pixel against the reference.
TEST(Draw, MatchesThePlainReferenceWithBlackAround) {
    const DrawCase cases[] = {
        {"FullHdNtscFit", 1920, 1080, false, 480, Scaling::kFit},
        {"FullHdPalWideWhole", 1920, 1080, true, 576, Scaling::kWhole},
        {"SxgaNtscWhole", 1280, 1024, false, 480, Scaling::kWhole},
        {"SmallerThanTheFrame", 500, 300, true, 576, Scaling::kFit},
    };
    std::mt19937 random(25);
    for (const DrawCase& c : cases) {
        std::vector<uint8_t> frame(size_t(c.lines) * device_api::kFrameLineBytes);
        for (uint8_t& byte : frame) byte = uint8_t(random());
        const Area area = display_picture::PlacePicture(c.width, c.height, AspectOf(c.widescreen),
                                                        c.lines, c.scaling);
        std::vector<AxisStep> columns(size_t(area.width)), rows(size_t(area.height));
        display_picture::MakeAxis(device_api::kFrameWidth, area.width, false, columns.data());
        display_picture::MakeAxis(c.lines, area.height, c.scaling == Scaling::kWhole, rows.data());
        std::vector<uint32_t> canvas(size_t(c.width) * c.height, 0xDEADBEEF);
        display_picture::DrawPicture(frame.data(), c.lines, area, columns.data(), rows.data(),
                                     c.width, c.height, canvas.data());
        const display_reference::PictureArea reference{area.left, area.top, area.width,
                                                       area.height};
        int worst = 0, misses = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t expected = display_reference::ExpectedPixel(
                    frame.data(), c.lines, reference, c.scaling == Scaling::kWhole, x, y);
                const int distance =
                    display_reference::ChannelDistance(canvas[size_t(y) * c.width + x], expected);
                if (distance > worst) worst = distance;
                if (distance > 1 && misses++ < 5)
                    ADD_FAILURE() << c.name << " at " << x << "," << y;
            }
        EXPECT_LE(worst, 1) << c.name;
        EXPECT_EQ(canvas[0] >> 24, 0u) << c.name << ": every pixel is written";
    }
}

// A uniform frame gives exactly its colour across the picture and black outside.
TEST(Draw, KeepsAUniformColourExactly) {
    const int lines = 576;
    std::vector<uint8_t> frame(size_t(lines) * device_api::kFrameLineBytes);
    for (size_t i = 0; i < frame.size(); i += 3) {
        frame[i] = 30;       // blue
        frame[i + 1] = 140;  // green
        frame[i + 2] = 250;  // red
    }
    const Area area =
        display_picture::PlacePicture(1920, 1080, AspectOf(false), lines, Scaling::kFit);
    std::vector<AxisStep> columns(size_t(area.width)), rows(size_t(area.height));
    display_picture::MakeAxis(device_api::kFrameWidth, area.width, false, columns.data());
    display_picture::MakeAxis(lines, area.height, false, rows.data());
    std::vector<uint32_t> canvas(1920 * 1080, 0x123456);
    display_picture::DrawPicture(frame.data(), lines, area, columns.data(), rows.data(), 1920, 1080,
                                 canvas.data());
    for (int y = 0; y < 1080; y += 7)
        for (int x = 0; x < 1920; x += 3) {
            const bool inside = x >= area.left && x < area.left + area.width;
            EXPECT_EQ(canvas[size_t(y) * 1920 + x], inside ? 0xFA8C1Eu : 0u) << x << "," << y;
        }
}

// The top display row shows the frame's top line, which is stored last.
TEST(Draw, PutsTheTopLineOnTop) {
    const int lines = 480;
    std::vector<uint8_t> frame(size_t(lines) * device_api::kFrameLineBytes, 0);
    std::fill(frame.end() - device_api::kFrameLineBytes, frame.end(), uint8_t(255));
    const Area area{0, 0, 720, 960};
    std::vector<AxisStep> columns(720), rows(960);
    display_picture::MakeAxis(device_api::kFrameWidth, 720, false, columns.data());
    display_picture::MakeAxis(lines, 960, true, rows.data());
    std::vector<uint32_t> canvas(720 * 960);
    display_picture::DrawPicture(frame.data(), lines, area, columns.data(), rows.data(), 720, 960,
                                 canvas.data());
    EXPECT_EQ(canvas[0], 0xFFFFFFu);
    EXPECT_EQ(canvas[720 * 1 + 5], 0xFFFFFFu) << "the line's second row";
    EXPECT_EQ(canvas[720 * 2 + 5], 0u) << "the next line";
    EXPECT_EQ(canvas[720 * 959 + 5], 0u);
}

}  // namespace
