// The display output under Wine with two monitors (the test session's two Xinerama screens):
// a borderless window covering the chosen display exactly, the frame scaled to the display
// aspect with black around it, whole-row scaling, the fall-back to the windowed monitor when
// the display is not there, a second frame replacing the first, and, with the real pointer
// and keyboard, no pointer over it and Escape closing it. The window covers the second
// display, which Xinerama lays over the first, so it runs alone like the other UI tests.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/display_list.h"
#include "firewire/outputs/bmp_image.h"
#include "firewire/outputs/monitor_guides.h"
#include "firewire/outputs/monitor_window.h"
#include "module/shell/plugin_globals.h"
#include "tests/shared/display_reference.h"
#include "tests/shared/reference_composition.h"
#include "tests/win32/shell_test.h"
#include "tests/win32/support/device_monitor.h"
#include "tests/win32/ui_driver.h"

namespace {

using shell_test::kSendToDevice;
using test_support::DeviceLog;
using test_support::PumpMessages;
using test_support::TestBench;

// Pixel aspects are 16.16 fixed point, with 65536 standing for 1.0: 0.9 x 65536 is 58982.4, cut to
// 58982, and 16/15 x 65536 is 69905.07, cut to 69905.
constexpr int32_t kNtscPixelAspect = 58982;  // 0.9: 720 x 480 maps pixel for pixel
constexpr int32_t kPalPixelAspect = 69905;   // 1.0667: 720 x 576 likewise

// The bench's word is the address of a pointer to the globals, so two dereferences lead to the
// library handle. A zero word or a null globals pointer gives nullptr, which DisplayOf and
// MonitorOf pass on as "no window".
HINSTANCE LibraryOf(const TestBench& bench) {
    const intptr_t word = bench.DataWord(kSendToDevice);
    if (word == 0) return nullptr;
    const PluginGlobals* globals = *reinterpret_cast<PluginGlobals* const*>(word);
    return globals == nullptr ? nullptr : globals->deviceLibrary;
}

HWND DisplayOf(const TestBench& bench) {
    const HINSTANCE library = LibraryOf(bench);
    return library == nullptr ? nullptr : test_support::DisplayWindowOf(library);
}

HWND MonitorOf(const TestBench& bench) {
    const HINSTANCE library = LibraryOf(bench);
    return library == nullptr ? nullptr : test_support::MonitorWindowOf(library);
}

// `output` goes in last, inside the [output] section, so its keys need no section line of their
// own but each must end with a newline. An empty `output` leaves every display and monitor key at
// its default.
std::string Ini(const char* standard, const char* aspect, const std::string& output) {
    return std::string("[device]\nstandard = ") + standard +
           "\nattached = yes\naspect = " + aspect + "\n[output]\nframes_folder = Frames\n" + output;
}

// A picture of 720 pixels by `lines` with detail in both directions, and its four planes.
int Sample(int c, int x, int y) { return (x * (3 + c) + y * (5 - c) + (x / 7 ^ y / 5) * 40) & 255; }

// The document and PatternFrame both draw on Sample, so the device's frame and the reference start
// from the same values. For example Sample(1, 10, 20) is 10 x 4 + 20 x 4 + (1 ^ 4) x 40 = 320,
// masked to 64.
stand_in::Document Pattern(int lines, int32_t pixelAspect) {
    stand_in::Document document =
        stand_in::MakeDocument(host_api::kModeRGB, device_api::kFrameWidth, lines, 3, Sample);
    document.pixelAspect = pixelAspect;
    return document;
}

std::vector<uint8_t> PatternFrame(int lines) {
    const int width = device_api::kFrameWidth;
    const size_t n = size_t(width) * lines;
    // The planes lie one after another, n bytes each: with 480 lines, channel 1 at x 3, y 2 is
    // byte 345600 + 1440 + 3. The loops fill the first three planes; the fourth keeps the 255 set
    // here.
    std::vector<uint8_t> planes(4 * n, 255);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < lines; ++y)
            for (int x = 0; x < width; ++x)
                planes[c * n + size_t(y) * width + x] = uint8_t(Sample(c, x, y));
    return reference_composition::PlainFrame(planes.data(), width, lines, lines, false);
}

stand_in::Document Solid(uint8_t red, uint8_t green, uint8_t blue) {
    const uint8_t colour[3] = {red, green, blue};
    return stand_in::MakeDocument(host_api::kModeRGB, 64, 48, 3,
                                  [&](int c, int, int) { return colour[c]; });
}

// Sends a document of one colour, lets the host's loop paint, and gives the display window.
HWND SendSolid(TestBench& bench, uint8_t red, uint8_t green, uint8_t blue) {
    bench.document = Solid(red, green, blue);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. A failed command is therefore reported and the helper still goes on, so
    // callers must check the window they get for null.
    EXPECT_EQ(bench.Run(kSendToDevice).result, host_api::kResultOk);
    PumpMessages();
    return DisplayOf(bench);
}

// The frame the device wrote to its folder, without the BMP header.
std::vector<uint8_t> WrittenFrame(const TestBench& bench) {
    std::string bmp;
    test_support::ReadTextFile(bench.Frame(1), bmp);
    // With less than a header's worth of bytes, the start iterator below would pass the end of the
    // string. The empty result then fails the caller's comparison with the reference frame.
    if (bmp.size() < size_t(fwsim::kBmpHeaderBytes)) return {};
    return std::vector<uint8_t>(bmp.begin() + fwsim::kBmpHeaderBytes, bmp.end());
}

// With fewer than two displays this gives a default DisplayInfo instead of failing, so a test that
// depends on the real one has to check it, as CoversTheDisplay does with the width.
common::DisplayInfo SecondDisplay() {
    const std::vector<common::DisplayInfo> displays = common::ListDisplays();
    return displays.size() >= 2 ? displays[1] : common::DisplayInfo{};
}

// One setting of the display output and the place its picture must take. `standard`, `aspect`,
// `display` and `scale` are pasted into the ini text as they stand, while `lines` and
// `pixelAspect` shape the document and must agree with `standard`.
struct CoverCase {
    const char* name;
    const char* standard;
    const char* aspect;
    const char* display;  // the setting
    const char* scale;
    int lines;
    int32_t pixelAspect;
    // Left, top, width and height, counted from the display's own corner and not from the
    // desktop's.
    display_reference::PictureArea picture;  // on the 1920 x 1080 display
};

class CoversTheDisplay : public ::testing::TestWithParam<CoverCase> {};

// The window is the display's rectangle exactly, with no frame; what it paints is the frame
// the composition made, scaled as the plain reference scales it, black around it.
TEST_P(CoversTheDisplay, WithTheFrameScaledToTheDisplayAspect) {
    const CoverCase& c = GetParam();
    const common::DisplayInfo display = SecondDisplay();
    // The picture areas in kCovers are worked out for this size, so on any other display the pixel
    // comparison would mean nothing and the test stops here.
    ASSERT_EQ(display.width, 1920) << "the test session has a second, 1920 x 1080 display";
    TestBench bench(test_support::PluginFolderOptions{
        "", Ini(c.standard, c.aspect,
                std::string("monitor = no\ndisplay = ") + c.display +
                    "\ndisplay_scale = " + c.scale + "\n")});
    ASSERT_TRUE(bench.module);
    bench.document = Pattern(c.lines, c.pixelAspect);
    ASSERT_EQ(bench.Run(kSendToDevice).result, host_api::kResultOk);
    PumpMessages();

    const std::vector<uint8_t> frame = WrittenFrame(bench);
    // Fatal, and ahead of the window checks, because the pixel loop takes its expected colours
    // from this frame: a wrong one would make every later difference misleading, and an empty one
    // has no pixels to read.
    ASSERT_EQ(frame, PatternFrame(c.lines)) << "the frame is the composition's reference";
    HWND window = DisplayOf(bench);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, display.left);
    EXPECT_EQ(rect.top, display.top);
    EXPECT_EQ(rect.right - rect.left, display.width);
    EXPECT_EQ(rect.bottom - rect.top, display.height);
    // WS_CAPTION includes WS_BORDER, so the mask catches a thin border as well as a title bar or a
    // sizing frame.
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);

    const test_support::PaintedClient painted = test_support::PaintClient(window);
    // The client area must match the display before the loop runs: only then is a client
    // coordinate also a display coordinate, as `picture` requires.
    ASSERT_EQ(painted.width, display.width);
    ASSERT_EQ(painted.height, display.height);
    // A channel may differ by 1 from the reference. `misses` counts only the pixels beyond that
    // and stops the messages after five, since a wrong scale could otherwise report up to two
    // million of them; `worst` still fails the test however many were left out.
    int worst = 0, misses = 0;
    for (int y = 0; y < painted.height; ++y)
        for (int x = 0; x < painted.width; ++x) {
            const uint32_t expected = display_reference::ExpectedPixel(
                frame.data(), c.lines, c.picture, std::string(c.scale) == "whole", x, y);
            const int distance = display_reference::ChannelDistance(
                painted.pixels[size_t(y) * painted.width + x], expected);
            if (distance > worst) worst = distance;
            if (distance > 1 && misses++ < 5) ADD_FAILURE() << "at " << x << "," << y;
        }
    EXPECT_LE(worst, 1);
    // The log gives the number and the system's name for the display whichever way the setting
    // chose it, so the same text is expected for "2" and for the lower-case name.
    EXPECT_NE(DeviceLog(bench.plugins.folder())
                  .find("shown on display 2 (\\\\.\\DISPLAY2, 1920x1080 at " +
                        std::to_string(display.left) + "," + std::to_string(display.top) + ")"),
              std::string::npos)
        << DeviceLog(bench.plugins.folder());
    EXPECT_EQ(MonitorOf(bench), nullptr) << "monitor = no";
    // The case name is widened character by character, which is right for ASCII names only.
    test_support::SaveScreenshot(
        window, std::wstring(L"display-output-") + std::wstring(c.name, c.name + strlen(c.name)));
    // Done while the bench is still alive and on the thread that ran the command: DestroyWindow
    // fails on any thread but the one that made the window.
    DestroyWindow(window);
}

// Fit takes the largest area of the frame's aspect: 4:3 at 1080 rows is 1440 wide, leaving (1920 -
// 1440) / 2 = 240 on each side, and 16:9 fills the display. Whole repeats each row a whole number
// of times: 480 lines go twice into 1080, giving 960 rows, 1280 columns and margins of 60 and 320.
// Twice 576 would be 1152, too many, so PAL stays at 576 rows by 768 columns, with margins of 252
// and 576.
const CoverCase kCovers[] = {
    {"NtscStandardFit", "NTSC", "4:3", "2", "fit", 480, kNtscPixelAspect, {240, 0, 1440, 1080}},
    {"PalWideFitByName",
     "PAL",
     "16:9",
     "\\\\.\\display2",
     "fit",
     576,
     kPalPixelAspect,
     {0, 0, 1920, 1080}},
    {"NtscStandardWhole", "NTSC", "4:3", "2", "whole", 480, kNtscPixelAspect, {320, 60, 1280, 960}},
    {"PalStandardWhole", "PAL", "4:3", "2", "whole", 576, kPalPixelAspect, {576, 252, 768, 576}},
};

INSTANTIATE_TEST_SUITE_P(Display, CoversTheDisplay, ::testing::ValuesIn(kCovers),
                         test_support::CaseName());

// `output` holds complete ini lines, and `logged` is a part of the log that must appear, not a
// whole line.
struct MissingCase {
    const char* name;
    const char* output;
    const char* logged;
    bool monitorGuides;  // the windowed monitor's outlines, wherever it came from
};

// EnumWindows calls this for each top-level window on the desktop, of any process, so a visible
// monitor window left by another program would be counted too. Returning TRUE keeps the
// enumeration going; `count` carries the address of the caller's int.
BOOL CALLBACK CountVisibleMonitors(HWND window, LPARAM count) {
    if (test_support::ClassName(window) == fwsim::kMonitorWindowClass && IsWindowVisible(window))
        ++*reinterpret_cast<int*>(count);
    return TRUE;
}

class MissingDisplay : public ::testing::TestWithParam<MissingCase> {};

// A display the system does not have: the picture is on the windowed monitor, never twice,
// and the log says why; the command succeeds.
TEST_P(MissingDisplay, FallsBackToTheWindowedMonitor) {
    const MissingCase& c = GetParam();
    TestBench bench(test_support::PluginFolderOptions{"", Ini("NTSC", "4:3", c.output)});
    ASSERT_TRUE(bench.module);
    HWND display = SendSolid(bench, 30, 160, 220);
    // The display window may be absent or merely hidden; either way no picture shows there.
    if (display != nullptr) {
        EXPECT_FALSE(IsWindowVisible(display));
    }
    HWND monitor = MonitorOf(bench);
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(IsWindowVisible(monitor));
    const test_support::PaintedClient painted = test_support::PaintClient(monitor);
    EXPECT_EQ(painted.At(painted.width / 2, painted.height / 2), RGB(30, 160, 220));
    // The action-safe outline lies 5% in from the left edge, rounded to the nearest pixel: a
    // client 720 wide gives (7200 + 100) / 200 = 36.
    const int actionLeft = (painted.width * 10 + 100) / 200;
    // Comparing two truth values checks both directions: the outline must be there when the case
    // asks for it and must be missing when it does not.
    EXPECT_EQ(painted.At(actionLeft, painted.height / 2) == fwsim::kActionSafeColour,
              c.monitorGuides);
    EXPECT_NE(DeviceLog(bench.plugins.folder()).find(c.logged), std::string::npos)
        << DeviceLog(bench.plugins.folder());
    // Only one monitor window, whoever made it.
    int monitors = 0;
    EnumWindows(CountVisibleMonitors, reinterpret_cast<LPARAM>(&monitors));
    EXPECT_EQ(monitors, 1);
    DestroyWindow(monitor);
    if (display != nullptr) DestroyWindow(display);
}

// With monitor = no the device opens a monitor window just for the picture, and with monitor = yes
// it uses the one already asked for, hence the two wordings. The last case sets the two guides
// keys against each other to show that the fallback window obeys the monitor's.
const MissingCase kMissing[] = {
    {"NumberWithoutMonitor", "monitor = no\ndisplay = 5\n",
     "display 5 is not there; shown on the monitor window on the main display instead", false},
    {"NameWithoutMonitor", "monitor = no\ndisplay = \\\\.\\DISPLAY9\n",
     "display \\\\.\\DISPLAY9 is not there; shown on the monitor window", false},
    {"NumberWithMonitor", "monitor = yes\ndisplay = 3\n",
     "display 3 is not there; the picture is on the monitor window", false},
    {"OwnMonitorWithTheMonitorsGuides",
     "monitor = no\nmonitor_guides = yes\ndisplay = 5\ndisplay_guides = no\n",
     "display 5 is not there; shown on the monitor window", true},
};

INSTANTIATE_TEST_SUITE_P(Display, MissingDisplay, ::testing::ValuesIn(kMissing),
                         test_support::CaseName());

std::string SecondDisplayIni() { return Ini("NTSC", "4:3", "monitor = no\ndisplay = 2\n"); }

// Reads one pixel, so it suits only documents of one colour, whose picture covers the centre.
COLORREF PaintedCentre(HWND window) {
    const test_support::PaintedClient painted = test_support::PaintClient(window);
    return painted.At(painted.width / 2, painted.height / 2);
}

TEST(DisplayOutput, ASecondFrameReplacesTheFirstInTheSameWindow) {
    TestBench bench(test_support::PluginFolderOptions{"", SecondDisplayIni()});
    ASSERT_TRUE(bench.module);
    HWND first = SendSolid(bench, 200, 40, 90);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PaintedCentre(first), RGB(200, 40, 90));
    SendSolid(bench, 30, 160, 220);
    EXPECT_EQ(DisplayOf(bench), first);
    EXPECT_EQ(PaintedCentre(first), RGB(30, 160, 220));
    DestroyWindow(first);
}

// No pointer over the picture, and Escape closes the window while it has the focus; the
// next frame opens it again.
TEST(DisplayOutput, HidesThePointerAndClosesWithEscape) {
    TestBench bench(test_support::PluginFolderOptions{"", SecondDisplayIni()});
    ASSERT_TRUE(bench.module);
    HWND window = SendSolid(bench, 200, 40, 90);
    ASSERT_NE(window, nullptr);
    // With a class cursor, the system would put it back at each move of the mouse over the window.
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HCURSOR), 0);
    // Sets a visible pointer first, so that the null cursor found below must come from the
    // window's own answer.
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    const POINT centre = ui_test::CentreOf(window);
    // The step aside makes the second call a real move even if the cursor already stood at the
    // centre.
    ui_test::MoveMouseTo({centre.x + 1, centre.y});
    ui_test::MoveMouseTo(centre);
    // The window belongs to this thread, so it handles WM_SETCURSOR only when the messages are
    // pumped here, and the pump must come before GetCursor. The same holds for the click and the
    // keys below.
    PumpMessages();
    EXPECT_EQ(GetCursor(), nullptr) << "the system asked the window, which hid the pointer";

    ui_test::ClickAt(centre);
    PumpMessages();
    EXPECT_EQ(GetFocus(), window) << "a click gives it the focus";
    // An ordinary key goes first, to show that Escape closes the window and not just any key
    // press.
    ui_test::PressKey('A');
    PumpMessages();
    EXPECT_TRUE(IsWindow(window)) << "another key leaves it";
    ui_test::PressKey(VK_ESCAPE);
    PumpMessages();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(DisplayOf(bench), nullptr);

    // The bench still holds the document SendSolid gave it, so running the command again sends the
    // same picture.
    ASSERT_EQ(bench.Run(kSendToDevice).result, host_api::kResultOk);
    PumpMessages();
    HWND again = DisplayOf(bench);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(IsWindowVisible(again));
    DestroyWindow(again);
}

// When the system's displays change the window finds its display again, where it is now, and
// the log says where the picture went.
TEST(DisplayOutput, FollowsItsDisplayWhenTheDisplaysChange) {
    TestBench bench(test_support::PluginFolderOptions{"", SecondDisplayIni()});
    ASSERT_TRUE(bench.module);
    HWND window = SendSolid(bench, 200, 40, 90);
    ASSERT_NE(window, nullptr);
    // Puts the window in the wrong place and size first, so the checks below can pass only if the
    // message moved it back.
    SetWindowPos(window, nullptr, 10, 10, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    // Sent, not posted: the window has finished handling it when the call returns, so its
    // rectangle can be read at once. The parameters are the colour depth and the new screen size.
    SendMessageW(window, WM_DISPLAYCHANGE, 24, MAKELPARAM(1920, 1080));
    RECT rect;
    GetWindowRect(window, &rect);
    const common::DisplayInfo display = SecondDisplay();
    EXPECT_EQ(rect.left, display.left);
    EXPECT_EQ(rect.right - rect.left, display.width);
    EXPECT_EQ(rect.bottom - rect.top, display.height);
    EXPECT_EQ(PaintedCentre(window), RGB(200, 40, 90));
    EXPECT_NE(DeviceLog(bench.plugins.folder())
                  .find("display output, the displays changed: shown on display 2"),
              std::string::npos);
    DestroyWindow(window);
}

// The monitor's guides show on the display only when its own keys ask: the safe areas of
// the picture (1440 x 1080 at 240,0) and the stripes over the saturated yellow in its middle.
TEST(DisplayOutput, DrawsTheGuidesOnlyWhenAsked) {
    const COLORREF mark = RGB(monitor_guides::kRangeMarkRed, monitor_guides::kRangeMarkGreen,
                              monitor_guides::kRangeMarkBlue);
    // The monitor's own guides and range check are on in both passes, so a mark seen in the "not
    // asked" pass would mean that its keys had leaked into the display output.
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        const std::string yes = asked ? "yes" : "no";
        TestBench bench(test_support::PluginFolderOptions{
            "", Ini("NTSC", "4:3",
                    "monitor = no\nmonitor_guides = yes\nmonitor_range_check = yes\ndisplay = 2\n"
                    "display_guides = " +
                        yes + "\ndisplay_range_check = " + yes + "\n")});
        ASSERT_TRUE(bench.module);
        HWND window = SendSolid(bench, 255, 255, 0);
        ASSERT_NE(window, nullptr);
        const test_support::PaintedClient painted = test_support::PaintClient(window);
        // The picture's left edge plus 5% and 10% of its width: 240 + 14500 / 200 = 312 and 240 +
        // 28900 / 200 = 384, both cut to whole pixels.
        const int actionLeft = 240 + (1440 * 10 + 100) / 200,
                  titleLeft = 240 + (1440 * 20 + 100) / 200;
        // The small document does not reach the safe-area lines, so without guides these points
        // show the gray of the frame around it.
        const COLORREF gray = RGB(128, 128, 128);
        EXPECT_EQ(painted.At(actionLeft, 540), asked ? fwsim::kActionSafeColour : gray);
        EXPECT_EQ(painted.At(titleLeft, 540), asked ? fwsim::kTitleSafeColour : gray);
        int marked = 0;
        // The block of 100 x 80 pixels around the display's centre at 960,540 lies on the yellow.
        // The stripes cover only part of it, so the test asks for more than 1000 of the 8000
        // pixels instead of an exact count.
        for (int y = 500; y < 580; ++y)
            for (int x = 910; x < 1010; ++x) marked += painted.At(x, y) == mark;
        if (asked) {
            EXPECT_GT(marked, 1000);
        } else {
            EXPECT_EQ(marked, 0);
        }
        DestroyWindow(window);
    }
}

// A device whose graph is torn down sends no picture: the window closes with it.
TEST(DisplayOutput, ClosesWithTheDevice) {
    TestBench bench(test_support::PluginFolderOptions{"", SecondDisplayIni()});
    ASSERT_TRUE(bench.module);
    SendSolid(bench, 200, 40, 90);
    ASSERT_NE(DisplayOf(bench), nullptr);
    using Terminate = int32_t(__cdecl*)();
    // Calls the device library's export directly, without a command of the module. The type must
    // match the export's calling convention and result, as GetProcAddress checks neither.
    const auto terminate =
        reinterpret_cast<Terminate>(GetProcAddress(LibraryOf(bench), "FWG_Terminate"));
    ASSERT_NE(terminate, nullptr);
    EXPECT_EQ(terminate(), 0);
    PumpMessages();
    EXPECT_EQ(DisplayOf(bench), nullptr);
}

struct SettingCase {
    const char* name;
    const char* output;
    const char* logged;  // empty: no complaint
    bool shownOnDisplay;
};

class DisplaySetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(DisplaySetting, IsReadOrRefusedWithItsLine) {
    const SettingCase& c = GetParam();
    TestBench bench(test_support::PluginFolderOptions{"", Ini("NTSC", "4:3", c.output)});
    ASSERT_TRUE(bench.module);
    SendSolid(bench, 200, 40, 90);
    const std::string log = DeviceLog(bench.plugins.folder());
    if (*c.logged != '\0') {
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    } else {
        // The refusals listed in kSettings all contain "is not", so its absence shows that the
        // setting was accepted. The message for a missing display has these words too and would
        // also fail here.
        EXPECT_EQ(log.find("is not"), std::string::npos) << log;
    }
    HWND window = DisplayOf(bench);
    // A missing window and a hidden one both count as not shown.
    EXPECT_EQ(window != nullptr && IsWindowVisible(window), c.shownOnDisplay);
    if (window != nullptr) DestroyWindow(window);
    // These settings do not turn the windowed monitor off, so one may be open as well and has to
    // be closed with the rest.
    if (HWND monitor = MonitorOf(bench)) DestroyWindow(monitor);
}

const SettingCase kSettings[] = {
    {"OffByDefault", "", "", false},
    {"Zero", "display = 0\n", "", false},
    {"Off", "display = off\n", "", false},
    {"NameInAnyCase", "display = \\\\.\\Display2\n", "", true},
    {"NameWithoutPrefix", "display = DISPLAY2\n",
     "display \"DISPLAY2\" is not off, a display's number from 1 to 64", false},
    {"Signed", "display = +2\n", "display \"+2\" is not off", false},
    {"TooHigh", "display = 65\n", "display \"65\" is not off", false},
    {"Scale", "display = 2\ndisplay_scale = stretch\n",
     "display_scale \"stretch\" is not fit or whole; the default (fit) is used", true},
    {"Guides", "display = 2\ndisplay_guides = maybe\n", "display_guides \"maybe\" is not yes or no",
     true},
};

INSTANTIATE_TEST_SUITE_P(Display, DisplaySetting, ::testing::ValuesIn(kSettings),
                         test_support::CaseName());

}  // namespace
