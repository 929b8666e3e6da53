// The monitor window's guides: safe-area outlines and the stripes over pixels outside the
// legal video range, drawn on the window only and never into the frames the outputs write.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "firewire/outputs/bmp_image.h"
#include "firewire/outputs/monitor_window.h"
#include "module/shell/plugin_globals.h"
#include "tests/win32/shell_test.h"
#include "tests/win32/support/device_monitor.h"

namespace {

using fwsim::kBmpHeaderBytes;
using shell_test::kSendToDevice;
using test_support::PumpMessages;
using test_support::ReadTextFile;
using test_support::TestBench;

// The data word kept for the command is zero until something is stored there. Otherwise it is the
// address of a pointer to the globals, so it takes two steps to reach them. A null at either step,
// or no device library in the globals, gives nullptr, which callers must check.
HWND MonitorOf(const TestBench& bench) {
    const intptr_t word = bench.DataWord(kSendToDevice);
    if (word == 0) return nullptr;
    const PluginGlobals* globals = *reinterpret_cast<PluginGlobals* const*>(word);
    if (globals == nullptr || globals->deviceLibrary == nullptr) return nullptr;
    return test_support::MonitorWindowOf(globals->deviceLibrary);
}

using Painted = test_support::PaintedClient;
using test_support::PaintClient;

// The colour array is local and captured by reference, so the lambda is valid only until this
// function returns.
stand_in::Document Solid(uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t colour[3] = {red, green, blue};
    return stand_in::MakeDocument(host_api::kModeRGB, 64, 48, 3,
                                  [&](int c, int, int) { return colour[c]; });
}

std::string Ini(const char* aspect, bool guides, bool rangeCheck) {
    return std::string("[device]\nstandard = NTSC\nattached = yes\naspect = ") + aspect +
           "\n[output]\nmonitor = yes\nframes_folder = Frames\nmonitor_guides = " +
           (guides ? "yes" : "no") + "\nmonitor_range_check = " + (rangeCheck ? "yes" : "no") +
           "\n";
}

// A default Shown, with an empty bmp, means the run stopped before the window was painted.
struct Shown {
    Painted painted;
    std::string bmp;
};

// Builds a fresh bench for each call, so the frame it reads back is number 1 in a new folder. Two
// calls that differ in one setting can then be compared directly. It checks with EXPECT and
// returns early because the ASSERT macros need a function that returns void.
Shown ShowOnMonitor(const std::string& ini, const stand_in::Document& document) {
    TestBench bench(test_support::PluginFolderOptions{"", ini});
    Shown shown;
    if (!bench.module) return shown;
    bench.document = document;
    EXPECT_EQ(bench.Run(kSendToDevice).result, host_api::kResultOk);
    PumpMessages();
    HWND monitor = MonitorOf(bench);
    EXPECT_NE(monitor, nullptr);
    if (monitor == nullptr) return shown;
    shown.painted = PaintClient(monitor);
    // The pixels have already been copied into painted, so the window can go before the bench
    // does.
    DestroyWindow(monitor);
    // The outcome of the read is not checked here. A missing file leaves bmp empty, so tests must
    // rule that out before they compare two of them.
    ReadTextFile(bench.plugins.folder() + L"\\Frames\\frame-000001.bmp", shown.bmp);
    return shown;
}

struct GuideCase {
    const char* name;
    const char* aspect;
    // 480 lines at 16:9 need 853.3 columns. That case therefore has a client area of 854 and a
    // picture of 853, and the odd column stays outside the picture.
    int width;         // of the client area, 480 lines tall
    int pictureWidth;  // the largest width of the aspect at 480 lines, centred
};

class SafeAreaGuides : public ::testing::TestWithParam<GuideCase> {};

// The outlines sit on the central 90 % and 80 % of the picture; without guides those pixels
// are the picture's own, and the frame written to the BMP is the same either way.
TEST_P(SafeAreaGuides, OutlineTheCentralNinetyAndEightyPercent) {
    const GuideCase& c = GetParam();
    const Shown plain = ShowOnMonitor(Ini(c.aspect, false, false), Solid(20, 90, 160));
    const Shown guided = ShowOnMonitor(Ini(c.aspect, true, false), Solid(20, 90, 160));
    ASSERT_EQ(guided.painted.width, c.width);
    ASSERT_EQ(guided.painted.height, 480);
    const int left = (c.width - c.pictureWidth) / 2, right = left + c.pictureWidth;
    // Each margin is half of the 10 % or 20 % left out, and the added 100 rounds it to the nearest
    // pixel. For 640 columns that gives 32 and 64, for 853 it gives 43 and 85, and for 480 lines
    // it gives 24 and 48.
    const int actionX = (c.pictureWidth * 10 + 100) / 200, actionY = (480 * 10 + 100) / 200;
    const int titleX = (c.pictureWidth * 20 + 100) / 200, titleY = (480 * 20 + 100) / 200;
    struct Point {
        int x, y;
        COLORREF colour;
    };
    // One point on each side of both outlines. The far sides count back from the last column and
    // line, hence right - 1 and 479: at 640 columns the outer outline is met at x 32 and 607.
    const Point outline[] = {
        {left + actionX, 240, fwsim::kActionSafeColour},
        {right - 1 - actionX, 240, fwsim::kActionSafeColour},
        {c.width / 2, actionY, fwsim::kActionSafeColour},
        {c.width / 2, 479 - actionY, fwsim::kActionSafeColour},
        {left + titleX, 240, fwsim::kTitleSafeColour},
        {right - 1 - titleX, 240, fwsim::kTitleSafeColour},
        {c.width / 2, titleY, fwsim::kTitleSafeColour},
        {c.width / 2, 479 - titleY, fwsim::kTitleSafeColour},
    };
    for (const Point& p : outline) {
        EXPECT_EQ(guided.painted.At(p.x, p.y), p.colour) << "x " << p.x << " y " << p.y;
        EXPECT_NE(plain.painted.At(p.x, p.y), p.colour) << "x " << p.x << " y " << p.y;
        // Two pixels further right and down the picture must be untouched, which catches an
        // outline drawn too thick or an area filled in.
        EXPECT_EQ(guided.painted.At(p.x + 2, p.y + 2), plain.painted.At(p.x + 2, p.y + 2));
    }
    EXPECT_EQ(guided.painted.At(c.width / 2, 240), RGB(20, 90, 160));
    // Two missing files would compare equal, so the frame must exist first.
    ASSERT_FALSE(guided.bmp.empty());
    EXPECT_EQ(guided.bmp, plain.bmp) << "the guides are never part of the frame";
}

const GuideCase kGuides[] = {{"Standard", "4:3", 640, 640}, {"Widescreen", "16:9", 854, 853}};

INSTANTIATE_TEST_SUITE_P(Monitor, SafeAreaGuides, ::testing::ValuesIn(kGuides),
                         test_support::CaseName());

// Looks at the central 80 x 80 square of a 640 x 480 window, 6400 pixels in all. A pixel counts
// when its red, green and blue each differ from the colour by less than 24.
int CountNear(const Painted& painted, COLORREF colour) {
    int count = 0;
    for (int y = 200; y < 280; ++y) {
        for (int x = 280; x < 360; ++x) {
            const COLORREF p = painted.At(x, y);
            if (std::abs(GetRValue(p) - GetRValue(colour)) < 24 &&
                std::abs(GetGValue(p) - GetGValue(colour)) < 24 &&
                std::abs(GetBValue(p) - GetBValue(colour)) < 24) {
                ++count;
            }
        }
    }
    return count;
}

// Saturated yellow lies outside the legal range: striped on the window when asked for, and
// left as it is in the frame. 75 % yellow is legal and never striped.
TEST(RangeCheck, StripesIllegalPixelsOnTheWindowOnly) {
    const COLORREF mark = RGB(255, 0, 255);
    const Shown plain = ShowOnMonitor(Ini("4:3", false, false), Solid(255, 255, 0));
    const Shown checked = ShowOnMonitor(Ini("4:3", false, true), Solid(255, 255, 0));
    // 191 is 75 % of 255, rounded down. With the check switched on and no mark found, the stripes
    // must depend on the pixel values and not just on the setting.
    const Shown legal = ShowOnMonitor(Ini("4:3", false, true), Solid(191, 191, 0));
    EXPECT_EQ(CountNear(plain.painted, mark), 0);
    EXPECT_GT(CountNear(checked.painted, mark), 1000);
    EXPECT_GT(CountNear(checked.painted, RGB(255, 255, 0)), 1000) << "between the stripes";
    EXPECT_EQ(CountNear(legal.painted, mark), 0);
    // More than a header must be there, or the comparison below could pass without any pixels.
    ASSERT_GT(checked.bmp.size(), size_t(kBmpHeaderBytes));
    EXPECT_EQ(checked.bmp, plain.bmp) << "the stripes are never part of the frame";
}

}  // namespace
