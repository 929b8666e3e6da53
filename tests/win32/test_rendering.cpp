// Frame rendering in the 32-bit build: the geometry's tables bit for bit, and whole frames made
// by the real module in the stand-in host ("Send Video Preview to Device"), read back from the
// simulated device's frames folder and compared byte for byte with frames composed here from
// the host's own reads of the expected rectangles.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "firewire/outputs/bmp_image.h"
#include "host/core/host.h"
#include "host/document/plane_reader.h"
#include "interface/device_library.h"
#include "module/render/frame_composition.h"
#include "tests/shared/frame_geometry_cases.h"
#include "tests/shared/frame_geometry_checks.h"
#include "tests/shared/pixel_rect_checks.h"
#include "tests/shared/reference_composition.h"
#include "tests/win32/shell_test.h"
#include "tests/win32/support/step_codes.h"

namespace {

using namespace step_codes;

using fwsim::kBmpHeaderBytes;
using geometry_cases::GeometryCase;
using geometry_cases::RoundingCase;
using rect_checks::Describe;
using reference_composition::kGray;
using shell_test::kSendToDevice;
using stand_in::Document;
using test_support::ReadTextFile;
using test_support::TempDir;
using test_support::TestBench;

constexpr int kWidth = device_api::kFrameWidth;
// 720 pixels of three bytes make 2160 bytes with no padding, so byte offsets in a frame are line *
// 2160 + x * 3.
constexpr int kLineBytes = device_api::kFrameLineBytes;
constexpr int kNtsc = device_api::kNtscLines;
constexpr int kPal = device_api::kPalLines;

// ---- The geometry's numbers in the 32-bit build ---------------------------------------------

class WorkedGeometry : public ::testing::TestWithParam<GeometryCase> {};

// The check itself is shared code under tests/shared; this suite runs it in the 32-bit build.
TEST_P(WorkedGeometry, GivesBothRectanglesInThe32BitBuild) {
    geometry_cases::ExpectBothRectangles(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, WorkedGeometry, ::testing::ValuesIn(geometry_cases::WorkedCases()),
                         test_support::CaseName());

class Rounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(Rounding, IsExactToTheBitInThe32BitBuild) {
    geometry_cases::ExpectRoundedToTheBit(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Rounding, ::testing::ValuesIn(geometry_cases::RoundingCases()),
                         test_support::CaseName());

// The vector row packers as the 32-bit compiler builds them (eight vector registers), each
// against the portable one at every length around the sixteen- and thirty-two-pixel steps.
TEST(RowPackers, VectorPackersEqualThePortableOneInThe32BitBuild) {
    const frame_math::RowPackers packers = frame_math::RunnableRowPackers();
    // The first packer is the portable one and serves as the reference. With fewer than two the
    // loop below would run zero times and the test would pass without comparing anything.
    ASSERT_GE(packers.count, 2) << "the 32-bit build assumes SSE2";
    const frame_math::RowPacker& portable = *packers.begin();
    for (const frame_math::RowPacker* vector = packers.begin() + 1; vector != packers.end();
         ++vector)
        for (int count = 0; count <= 80; ++count)
            for (bool transparency : {false, true}) {
                // Four planes of count bytes lie one after another. The last one is filled even
                // when the row is packed without transparency, so a packer that reads it by
                // mistake gets real values.
                std::vector<uint8_t> planes(4 * size_t(count));
                // 151 is odd, so 256 consecutive bytes are all different, and a byte taken from
                // the wrong column or plane changes the output.
                for (size_t i = 0; i < planes.size(); ++i) planes[i] = uint8_t(i * 151 + count);
                // A null fourth pointer is how a row says it has no transparency.
                const frame_math::PlaneRow row{planes.data(), planes.data() + count,
                                               planes.data() + 2 * count,
                                               transparency ? planes.data() + 3 * count : nullptr};
                // The 16 bytes past the three per pixel are a guard. Both buffers start as 0xA5
                // and are compared whole, so a vector store that runs past the row shows up. With
                // a count of 0 the guard is all there is, and it must stay as it was.
                std::vector<uint8_t> expected(3 * size_t(count) + 16, 0xA5);
                portable.pack(row, count, expected.data());
                std::vector<uint8_t> packed(expected.size(), 0xA5);
                vector->pack(row, count, packed.data());
                ASSERT_EQ(expected, packed) << vector->name << ", " << count << " pixels";
            }
}

// ---- Documents ------------------------------------------------------------------------------

// Samples that differ between channels, columns and rows, so a shifted, mirrored or swapped
// read shows.
int Pattern(int channel, int x, int y) { return (channel * 71 + x * 3 + y * 5 + (x ^ y)) & 0xFF; }

// Without a third argument the pixels are square. The tests pass 58982 to make a 720 x 480
// document land pixel for pixel on the 4:3 NTSC frame.
Document RgbDocument(int width, int height, int32_t pixelAspect = host_api::kPixelAspectOne) {
    Document doc = stand_in::MakeDocument(host_api::kModeRGB, width, height, 3, Pattern);
    doc.pixelAspect = pixelAspect;
    return doc;
}

// Takes the document by value and returns the changed copy, so the caller's opaque one can still
// serve as the expectation. The samples are stored as 16-bit values at either depth; at 8 bits the
// pixel x 3, y 4 gets 3 + 2 * 4 = 11.
Document WithTransparency(Document doc) {
    doc.transparency.resize(size_t(doc.width) * size_t(doc.height));
    for (int y = 0; y < doc.height; ++y)
        for (int x = 0; x < doc.width; ++x)
            doc.transparency[size_t(y) * doc.width + x] = uint16_t(
                doc.bitsPerSample == 16 ? (x * 997 + y * 331) & 0xFFFF : (x + 2 * y) & 0xFF);
    return doc;
}

// The usual PAL video pixel aspect, which maps a 720 x 576 document pixel for pixel.
Document PalVideo(Document doc) {
    doc.pixelAspect = 69905;
    return doc;
}

Document GrayDocument(int width, int height, int bits) {
    // Multiplying by 257 repeats a byte in both halves of a 16-bit sample. Odd columns add another
    // 256, so their two halves differ: a pattern value of 100 gives 25700 in an even column and
    // 25956 in an odd one. At 8 bits the scale is 1 and nothing is added.
    const int scale = bits == 16 ? 257 : 1;
    return stand_in::MakeDocument(
        bits == 16 ? host_api::kModeGray16 : host_api::kModeGrayscale, width, height, 1,
        [&](int, int x, int y) { return Pattern(0, x, y) * scale + (x & 1) * (scale - 1); }, bits);
}

Document Rgb48Document(int width, int height) {
    // The low byte varies apart from the high one. Channel 0 at x 1, y 2 has the pattern value 16,
    // so its sample is 16 * 257 + 3 = 4115.
    return stand_in::MakeDocument(
        host_api::kModeRGB48, width, height, 3,
        [](int c, int x, int y) { return Pattern(c, x, y) * 257 + ((x + y) & 0xFF); }, 16);
}

// The samples are palette indices from 0 to 10, so a frame showing the right colours proves that
// the lookup was made and not that indices were passed through as gray.
Document IndexedDocument(int width, int height) {
    Document doc = stand_in::MakeDocument(host_api::kModeIndexed, width, height, 1,
                                          [](int, int x, int y) { return (x * 7 + y) % 11; });
    for (int k = 0; k < 256; ++k) {
        doc.palette[0][k] = uint8_t(k * 3);
        doc.palette[1][k] = uint8_t(255 - k);
        doc.palette[2][k] = uint8_t(k * 29);
    }
    // Entry 5 gets three small, distinct values in place of 15, 250 and 145. The pixel x 0, y 5
    // uses it, for example.
    doc.palette[0][5] = 10;
    doc.palette[1][5] = 20;
    doc.palette[2][5] = 30;
    return doc;
}

// ---- What the module should have made ----------------------------------------------------

struct Planes {
    // The sizes are those of the destination rectangle, not of the document.
    int width = 0;
    int height = 0;
    // Tells the composition whether to use plane 3. The plane is there either way, so leaving this
    // false makes the picture opaque whatever the plane holds.
    bool transparency = false;
    std::vector<uint8_t> bytes;  // four planes, as the host's fresh buffer: zero

    // A width or height of zero gives an empty vector, for which Plane must not be read or written
    // through.
    Planes(int w, int h) : width(w), height(h), bytes(4 * size_t(w) * size_t(h), 0) {}
    size_t planeBytes() const { return size_t(width) * size_t(height); }
    uint8_t* Plane(int p) { return bytes.data() + size_t(p) * planeBytes(); }
    uint8_t At(int p, int x, int y) const {
        // Rows are packed without padding, the same layout that HostRead asks the host for.
        return bytes[size_t(p) * planeBytes() + size_t(y) * width + x];
    }
};

// The host's own read of one channel into one plane, as the module asks for it.
void HostRead(const Document& doc, int channel, const PixelRect& source,
              const PixelRect& destination, uint8_t* plane) {
    const host_api::ScaleRects scaling{source, destination};
    // The row step is given in bits: a destination 720 wide gives 5760. The destination rectangle
    // supplies the width, so the plane must hold at least its width times its height in bytes.
    const host_api::PlaneLayout memory{plane, (destination.right - destination.left) * 8, 8, 0, 8};
    // The destination is passed twice, as the target of the scaling and as the area wanted, so the
    // whole scaled rectangle is read in one call.
    stand_in::ReadChannel(doc, channel, scaling, destination, memory, nullptr);
}

// The planes a module reading the given rectangles receives; `failedChannel` is a composite
// channel whose read the host refuses.
Planes ExpectedPlanes(const Document& doc, const PixelRect& source, const PixelRect& destination,
                      int failedChannel = -2) {
    // The rectangle's position is dropped here and its size alone is kept; the composition centres
    // the picture again by that size.
    Planes planes(destination.right - destination.left, destination.bottom - destination.top);
    // An empty destination makes no host read at all and leaves an empty picture, which the
    // composition turns into a frame of gray.
    if (planes.planeBytes() == 0) return planes;
    const auto read = [&](int channel, uint8_t* plane) {
        // A refused channel is skipped, so its plane keeps the zeros it was made with. The default
        // of -2 stands for no refusal.
        if (channel != failedChannel) HostRead(doc, channel, source, destination, plane);
    };
    const auto readTransparency = [&] {
        if (!doc.hasTransparency()) return;
        read(stand_in::kTransparencyChannelIndex, planes.Plane(3));
        // The flag is set even if the transparency is the channel refused, and the zero plane
        // would then turn the picture black. To expect an opaque picture, pass a document without
        // transparency, as the failure test below does.
        planes.transparency = true;
    };
    switch (doc.mode) {
        case host_api::kModeRGB:
        case host_api::kModeRGB48:
            for (int c = 0; c < 3; ++c) read(c, planes.Plane(c));
            readTransparency();
            break;
        case host_api::kModeGrayscale:
        case host_api::kModeGray16:
            // Gray is read from the host once and copied to the other two colour planes, so a
            // refused read leaves all three at zero.
            read(0, planes.Plane(0));
            std::memcpy(planes.Plane(1), planes.Plane(0), planes.planeBytes());
            std::memcpy(planes.Plane(2), planes.Plane(0), planes.planeBytes());
            readTransparency();
            break;
        // Indices go to a buffer of their own and are looked up in the palette afterwards.
        // Transparency is not read in this mode, even when the document has some;
        // PalIndexedTransparencyIgnoredFit relies on that.
        case host_api::kModeIndexed: {
            std::vector<uint8_t> indices(planes.planeBytes());
            read(0, indices.data());
            for (size_t i = 0; i < indices.size(); ++i)
                for (int p = 0; p < 3; ++p) planes.Plane(p)[i] = doc.palette[p][indices[i]];
            break;
        }
        // Other modes, such as CMYK, read nothing: the planes stay zero and the picture is black
        // inside its gray bands.
        default:
            break;
    }
    return planes;
}

// The plain byte-by-byte composition of the planes the module should have read.
std::vector<uint8_t> ExpectedFrame(const Planes& planes, int lines) {
    return reference_composition::PlainFrame(planes.bytes.data(), planes.width, planes.height,
                                             lines, planes.transparency);
}

// ---- Running the module --------------------------------------------------------------------

// The device reports its own output mode at start, so the stored one never matters here.
constexpr int32_t kStoredOutputMode = 0;

// The constants further down fill this by position, so the order of the fields matters: {1, 0,
// true, true} is image size 1, placement 0, widescreen, pixel aspect applied.
struct Settings {
    int32_t imageSize = 0;
    // Placements 3 and 4 give the same rectangles in the frame table.
    int32_t placement = 0;
    bool widescreen = false;
    bool applyPixelAspect = true;
};

// One "Send Video Preview to Device" with stored settings, on a device of the given lines that
// writes every frame it is shown to its frames folder.
struct Rendering {
    Rendering(int lines, const Settings& settings, int newBufferFill = -1,
              bool nullForEmptyLocks = false) {
        // The preferences file is written into dir before the bench exists, so the settings are in
        // place when the host is built.
        stand_in::HostOptions options =
            test_support::WithPreferences(test_support::SeededPreferencesFile(
                dir, test_support::PreferencesWith(kStoredOutputMode, settings.imageSize,
                                                   settings.placement, settings.widescreen,
                                                   settings.applyPixelAspect)));
        options.newBufferFill = newBufferFill;
        options.nullForEmptyLocks = nullForEmptyLocks;
        const std::string ini = test_support::DeviceIni(lines == kPal ? "PAL" : "NTSC", "yes",
                                                        test_support::Frames::kWritten);
        bench = std::make_unique<TestBench>(
            test_support::WithHostOptions(test_support::PluginFolderOptions{"", ini}, options));
    }

    stand_in::CommandOutcome Run(const Document& document) {
        bench->document = document;
        // Forgets the calls made during set-up, so Calls reports this command alone. Faults are
        // added before Run and still take effect.
        bench->host.ClearCalls();
        return bench->Run(kSendToDevice);
    }

    // The frame the device was shown, without the BMP header; empty when there is none.
    std::vector<uint8_t> Frame() const {
        std::string bmp;
        // Reads the first frame by name, so a Rendering that runs more than one command would
        // still return the first result. A file shorter than the header counts as no frame.
        if (!ReadTextFile(bench->plugins.folder() + L"\\Frames\\frame-000001.bmp", bmp) ||
            bmp.size() < kBmpHeaderBytes) {
            return {};
        }
        return std::vector<uint8_t>(bmp.begin() + kBmpHeaderBytes, bmp.end());
    }

    std::vector<std::string> Calls(const std::vector<std::string>& prefixes) const {
        return bench->Calls(prefixes);
    }

    // Declared before bench, so it is made first and destroyed last: the folder with the
    // preferences file outlives the host that was given it.
    TempDir dir;
    std::unique_ptr<TestBench> bench;
};

// The first byte where two frames differ, described; empty when they are equal.
std::string FirstDifference(const std::vector<uint8_t>& actual,
                            const std::vector<uint8_t>& expected) {
    // Sizes are compared first, which keeps the loop below within both vectors and makes an empty
    // frame a reported difference.
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.size()) + " instead of " +
               std::to_string(expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            return "stored line " + std::to_string(i / kLineBytes) + " pixel " +
                   std::to_string(i % kLineBytes / 3) + " byte " + std::to_string(i % 3) + ": " +
                   std::to_string(actual[i]) + " instead of " + std::to_string(expected[i]);
    return "";
}

// ---- Whole frames over documents, devices and settings ---------------------------------------

struct FrameCase {
    const char* name;
    // A plain function pointer, so the table holds no documents; the one a case needs is built
    // when that case runs.
    Document (*document)();
    int lines;
    Settings settings;
    // Rectangles are written top, left, bottom, right, so {0, 41, 480, 678} covers 480 rows and
    // the 637 columns from 41 up to but not including 678.
    PixelRect source;
    // Positioned on the scaled document and not on the frame: {0, 46, 480, 766} is 720 columns
    // wide although it ends past column 720. It may also be taller than the frame, as the 540
    // lines of the fitted 4 x 3 document are.
    PixelRect destination;
};

// The names ending in Square switch the pixel aspect off. That changes the result for a 720 x 480
// document with a video aspect: all 720 columns are used with it, and only columns 41 to 677
// without it.
const Settings kCenter{0, 0, false, true};
const Settings kCenterSquare{0, 0, false, false};
const Settings kCropTo43{0, 1, false, true};
const Settings kLetterbox{0, 2, false, true};
const Settings kLetterboxSquare{0, 2, false, false};
const Settings kCropTo149{0, 3, false, true};
const Settings kPlacement4{0, 4, false, true};
const Settings kFit{1, 0, false, true};
const Settings kFitSquare{1, 0, false, false};
const Settings kWideCenter{0, 0, true, true};
const Settings kWidePillarbox{0, 1, true, true};
const Settings kWideFit{1, 0, true, true};

// The rectangles are written out by hand instead of being taken from the module's geometry, so a
// mistake there cannot hide in the expectation. When a mapping is changed on purpose, these
// numbers have to change with it.
const FrameCase kFrameCases[] = {
    // The worked table.
    {"Ntsc720x480VideoAspect",
     [] { return RgbDocument(720, 480, 58982); },
     kNtsc,
     kCenter,
     {0, 0, 480, 720},
     {0, 0, 480, 720}},
    {"Ntsc720x480Square",
     [] { return RgbDocument(720, 480, 58982); },
     kNtsc,
     kCenterSquare,
     {0, 41, 480, 678},
     {0, 46, 480, 766}},
    {"Pal720x576VideoAspect",
     [] { return RgbDocument(720, 576, 69905); },
     kPal,
     kCenter,
     {0, 0, 576, 720},
     {0, 0, 576, 720}},
    {"Pal169Hd1080Fit",
     [] { return RgbDocument(1920, 1080); },
     kPal,
     kWideFit,
     {0, 0, 1080, 1920},
     {0, 0, 576, 716}},
    {"Pal169Hd1080Center",
     [] { return RgbDocument(1920, 1080); },
     kPal,
     kWideCenter,
     {252, 446, 828, 1474},
     {252, 312, 828, 1032}},
    {"Ntsc720x480WideAspectLetterbox",
     [] { return RgbDocument(720, 480, 78643); },
     kNtsc,
     kLetterbox,
     {0, 0, 480, 720},
     {0, 0, 355, 720}},
    {"Ntsc720x480WideAspectCrop149",
     [] { return RgbDocument(720, 480, 78643); },
     kNtsc,
     kCropTo149,
     {0, 54, 480, 666},
     {0, 63, 408, 783}},
    {"Ntsc169VideoAspectPillarbox",
     [] { return RgbDocument(720, 480, 58982); },
     kNtsc,
     kWidePillarbox,
     {0, 0, 480, 720},
     {0, 0, 480, 547}},
    {"Ntsc640x480SquareFit",
     [] { return RgbDocument(640, 480); },
     kNtsc,
     kFitSquare,
     {0, 0, 480, 640},
     {0, 0, 478, 720}},
    {"Pal3000x2000SquareLetterbox",
     [] { return RgbDocument(3000, 2000); },
     kPal,
     kLetterboxSquare,
     {729, 1140, 1270, 1860},
     {775, 1140, 1351, 1860}},
    {"Pal1000x3000SquareFit",
     [] { return RgbDocument(1000, 3000); },
     kPal,
     kFitSquare,
     {0, 0, 3000, 1000},
     {0, 0, 576, 180}},
    // Placements that map like others, and documents smaller than the frame.
    {"Ntsc720x480CropTo43IsCenter",
     [] { return RgbDocument(720, 480); },
     kNtsc,
     kCropTo43,
     {0, 41, 480, 678},
     {0, 46, 480, 766}},
    {"Ntsc720x480Placement4Is149",
     [] { return RgbDocument(720, 480, 78643); },
     kNtsc,
     kPlacement4,
     {0, 54, 480, 666},
     {0, 63, 408, 783}},
    {"Ntsc300x200Square",
     [] { return RgbDocument(300, 200); },
     kNtsc,
     kCenter,
     {0, 0, 200, 300},
     {0, 0, 200, 338}},
    {"Ntsc4x3FitTallerThanFrame",
     [] { return RgbDocument(4, 3); },
     kNtsc,
     kFit,
     {0, 0, 3, 4},
     {0, 0, 540, 720}},
    {"Ntsc640x1FitNoLines",
     [] { return RgbDocument(640, 1); },
     kNtsc,
     kFit,
     {0, 0, 1, 640},
     {0, 0, 0, 720}},
    {"NtscNoColumns", [] { return RgbDocument(0, 480); }, kNtsc, kFit, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"PalNoRows", [] { return RgbDocument(720, 0); }, kPal, kCenter, {0, 0, 0, 0}, {0, 0, 0, 0}},
    // A pixel aspect the geometry cannot use counts as square pixels.
    {"ZeroPixelAspectIsSquare",
     [] { return RgbDocument(720, 480, 0); },
     kNtsc,
     kCenter,
     {0, 41, 480, 678},
     {0, 46, 480, 766}},
    {"NegativePixelAspectIsSquare",
     [] { return RgbDocument(720, 480, -58982); },
     kNtsc,
     kCenter,
     {0, 41, 480, 678},
     {0, 46, 480, 766}},
    // The five image modes, with and without transparency.
    {"Ntsc720x480RgbTransparency",
     [] { return WithTransparency(RgbDocument(720, 480, 58982)); },
     kNtsc,
     kCenter,
     {0, 0, 480, 720},
     {0, 0, 480, 720}},
    {"Pal1920x1080RgbTransparencyFit",
     [] { return WithTransparency(RgbDocument(1920, 1080)); },
     kPal,
     kWideFit,
     {0, 0, 1080, 1920},
     {0, 0, 576, 716}},
    {"NtscGray",
     [] { return GrayDocument(300, 200, 8); },
     kNtsc,
     kCenter,
     {0, 0, 200, 300},
     {0, 0, 200, 338}},
    {"NtscGrayTransparency",
     [] { return WithTransparency(GrayDocument(720, 480, 8)); },
     kNtsc,
     kLetterboxSquare,
     {0, 0, 480, 720},
     {0, 0, 424, 720}},
    {"PalGray16VideoAspect",
     [] { return PalVideo(GrayDocument(720, 576, 16)); },
     kPal,
     kCenter,
     {0, 0, 576, 720},
     {0, 0, 576, 720}},
    {"PalGray16Square",
     [] { return GrayDocument(720, 576, 16); },
     kPal,
     kCenterSquare,
     {0, 0, 576, 720},
     {0, 0, 576, 676}},
    {"PalGray16TransparencyFit",
     [] { return WithTransparency(GrayDocument(500, 400, 16)); },
     kPal,
     kFitSquare,
     {0, 0, 400, 500},
     {0, 0, 576, 676}},
    {"NtscRgb48",
     [] { return Rgb48Document(720, 480); },
     kNtsc,
     kCenterSquare,
     {0, 41, 480, 678},
     {0, 46, 480, 766}},
    {"PalRgb48TransparencyVideoAspect",
     [] { return PalVideo(WithTransparency(Rgb48Document(720, 576))); },
     kPal,
     kCenter,
     {0, 0, 576, 720},
     {0, 0, 576, 720}},
    {"NtscIndexed",
     [] { return IndexedDocument(720, 480); },
     kNtsc,
     kCenterSquare,
     {0, 41, 480, 678},
     {0, 46, 480, 766}},
    {"PalIndexedTransparencyIgnoredFit",
     [] { return WithTransparency(IndexedDocument(640, 480)); },
     kPal,
     kFitSquare,
     {0, 0, 480, 640},
     {0, 0, 575, 720}},
    {"NtscCmykReadsNothing",
     [] { return stand_in::MakeDocument(host_api::kModeCMYK, 720, 480, 4, Pattern); },
     kNtsc,
     kCenter,
     {0, 41, 480, 678},
     {0, 46, 480, 766}},
};

// GoogleTest finds this by the argument's type and prints the case name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class WholeFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(WholeFrame, IsTheHostsReadsComposedOnGray) {
    const FrameCase& c = GetParam();
    // The same document goes to the module and to the expectation, so the two start from identical
    // samples.
    const Document document = c.document();
    Rendering rendering(c.lines, c.settings);
    ASSERT_TRUE(rendering.bench->module);
    const stand_in::CommandOutcome outcome = rendering.Run(document);
    EXPECT_EQ(outcome.result, kOk);

    const PixelRect& r = c.destination;
    // Four planes are allotted whether or not the document has transparency: 720 x 480 gives
    // 1382400 bytes, and an empty destination gives 0.
    const int64_t planarBytes = int64_t(r.bottom - r.top) * (r.right - r.left) * 4;
    const std::vector<std::string> allocations = rendering.Calls({"buffer.allocate"});
    // front() on an empty vector is undefined, so the test has to stop here if nothing was
    // allocated.
    ASSERT_FALSE(allocations.empty());
    // The planar buffer must be the first allocation of the command. Its size shows which
    // destination the module worked out, even where the pixels alone would not tell.
    EXPECT_EQ(allocations.front(), "buffer.allocate " + std::to_string(planarBytes))
        << "the planar buffer is sized from the destination " << Describe(r);

    const std::vector<uint8_t> expected =
        ExpectedFrame(ExpectedPlanes(document, c.source, c.destination), c.lines);
    EXPECT_EQ(FirstDifference(rendering.Frame(), expected), "");
    // Counted after the command has ended, so a buffer that was not freed or unlocked on this path
    // shows here.
    const stand_in::Accounting left = rendering.bench->host.accounting();
    EXPECT_EQ(left.liveBuffers, 0);
    EXPECT_EQ(left.lockedBuffers, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, WholeFrame, ::testing::ValuesIn(kFrameCases),
                         test_support::CaseName());

// ---- The frame's layout, from the document's own pixels ------------------------------------

TEST(FrameLayout, NtscVideoDocumentIsTheFrameBottomUpByteForByte) {
    // This size and aspect map one to one, so the frame can be checked against the document's
    // samples without the help of the reference composition.
    const Document document = RgbDocument(720, 480, 58982);
    Rendering rendering(kNtsc, kCenter);
    ASSERT_EQ(rendering.Run(document).result, kOk);
    const std::vector<uint8_t> frame = rendering.Frame();
    ASSERT_EQ(frame.size(), size_t(kNtsc) * kLineBytes);
    for (int line = 0; line < kNtsc; ++line) {
        const int row = kNtsc - 1 - line;
        for (int x = 0; x < kWidth; ++x)
            for (int b = 0; b < 3; ++b) {
                const size_t at = size_t(line) * kLineBytes + size_t(x) * 3 + b;
                ASSERT_EQ(frame[at], document.composite[2 - b][size_t(row) * 720 + x])
                    << "line " << line << " pixel " << x << " byte " << b;
            }
    }
}

// Gray bands: how many pixels at each side of a line and how many lines below and above the
// picture are 128 in every byte.
struct Bands {
    int left = 0;
    int right = 0;
    // Frames are stored bottom-up, so this counts from the first stored line and above counts from
    // the last.
    int below = 0;
    int above = 0;
};

// The three bytes must all be the fill value, so a picture pixel with one sample of 128 is not
// taken for a band.
bool PixelIsGray(const std::vector<uint8_t>& frame, int line, int x) {
    const size_t at = size_t(line) * kLineBytes + size_t(x) * 3;
    return frame[at] == kGray && frame[at + 1] == kGray && frame[at + 2] == kGray;
}

bool LineIsGray(const std::vector<uint8_t>& frame, int line) {
    for (int x = 0; x < kWidth; ++x)
        if (!PixelIsGray(frame, line, x)) return false;
    return true;
}

// Counts inwards from the four edges until something other than gray is met. The limits in the
// loops matter for a frame that is gray throughout, which gives 720 for both sides and the full
// line count below and above.
Bands GrayBands(const std::vector<uint8_t>& frame, int lines) {
    Bands bands;
    while (bands.below < lines && LineIsGray(frame, bands.below)) ++bands.below;
    while (bands.above < lines && LineIsGray(frame, lines - 1 - bands.above)) ++bands.above;
    // The side bands are measured on one line, which must cross the picture. The picture is
    // centred, so the middle line does, unless the picture has no lines.
    const int middle = lines / 2;
    while (bands.left < kWidth && PixelIsGray(frame, middle, bands.left)) ++bands.left;
    while (bands.right < kWidth && PixelIsGray(frame, middle, kWidth - 1 - bands.right))
        ++bands.right;
    return bands;
}

// Documents of one colour with no gray sample, so every gray pixel is the fill.
Document SolidDocument(int width, int height) {
    // The channels are 40, 100 and 160. None is 128, and scaling a flat colour keeps it flat, so
    // the picture cannot be mistaken for a band.
    return stand_in::MakeDocument(host_api::kModeRGB, width, height, 3,
                                  [](int c, int, int) { return 40 + 60 * c; });
}

struct BandCase {
    const char* name;
    int width;
    int height;
    int lines;
    Settings settings;
    // In the order left, right, below, above.
    Bands bands;
};

// The bands follow from the destination size. 716 columns leave 4, two on each side; 338 columns
// and 200 lines leave 382 and 280, so 191 and 140. 355 lines leave 125, an odd number, and the
// extra line goes above: 62 and 63. A picture of 540 lines is cut to the frame and leaves none.
const BandCase kBandCases[] = {
    {"Pal716x576HasTwoPixelBands", 1920, 1080, kPal, kWideFit, {2, 2, 0, 0}},
    {"Ntsc720x355Has62LinesBelowAnd63Above", 720, 480, kNtsc, kLetterbox, {0, 0, 62, 63}},
    {"Ntsc720x540FillsTheFrame", 4, 3, kNtsc, kFit, {0, 0, 0, 0}},
    {"Ntsc338x200IsCentred", 300, 200, kNtsc, kCenter, {191, 191, 140, 140}},
    {"Pal180x576Pillar", 1000, 3000, kPal, kFitSquare, {270, 270, 0, 0}},
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class GrayFill : public ::testing::TestWithParam<BandCase> {};

TEST_P(GrayFill, SurroundsThePicture) {
    const BandCase& c = GetParam();
    Document document = SolidDocument(c.width, c.height);
    // The 720-wide case needs this aspect to come out 355 lines tall, as in the letterbox case of
    // the frame table. The other cases have square pixels.
    document.pixelAspect = c.width == 720 ? 78643 : host_api::kPixelAspectOne;
    Rendering rendering(c.lines, c.settings);
    ASSERT_EQ(rendering.Run(document).result, kOk);
    const std::vector<uint8_t> frame = rendering.Frame();
    ASSERT_EQ(frame.size(), size_t(c.lines) * kLineBytes);
    const Bands bands = GrayBands(frame, c.lines);
    EXPECT_EQ(bands.left, c.bands.left);
    EXPECT_EQ(bands.right, c.bands.right);
    EXPECT_EQ(bands.below, c.bands.below);
    EXPECT_EQ(bands.above, c.bands.above);
}

INSTANTIATE_TEST_SUITE_P(Table, GrayFill, ::testing::ValuesIn(kBandCases),
                         test_support::CaseName());

TEST(Transparency, MultipliesAgainstBlackRoundingDown) {
    struct Case {
        int alpha;
        std::vector<int> bgr;
    };
    // Expected bytes are in stored order, blue first, while the colour below is red first. At 128,
    // 200 * 128 / 255 = 100.4 becomes 100, and 100 and 50 become 50 and 25. At 255 the colour must
    // come back whole, which a division by 256 would miss: 200 * 255 / 256 gives 199.
    const Case cases[] = {{128, {25, 50, 100}}, {0, {0, 0, 0}}, {255, {50, 100, 200}}};
    for (const Case& c : cases) {
        const uint8_t colour[3] = {200, 100, 50};
        Document document = stand_in::MakeDocument(host_api::kModeRGB, 720, 480, 3,
                                                   [&](int ch, int, int) { return colour[ch]; });
        // The picture then covers the whole frame, so the corners sampled below belong to it and
        // not to the gray fill.
        document.pixelAspect = 58982;
        document.transparency.assign(720 * 480, uint16_t(c.alpha));
        Rendering rendering(kNtsc, kCenter);
        ASSERT_EQ(rendering.Run(document).result, kOk);
        const std::vector<uint8_t> frame = rendering.Frame();
        ASSERT_EQ(frame.size(), size_t(kNtsc) * kLineBytes);
        // The first, middle and last lines and pixels, so a wrong start or end of a row is noticed
        // too.
        for (int line : {0, 239, 479})
            for (int x : {0, 360, 719}) {
                const size_t at = size_t(line) * kLineBytes + size_t(x) * 3;
                EXPECT_EQ((std::vector<int>{frame[at], frame[at + 1], frame[at + 2]}), c.bgr)
                    << "transparency " << c.alpha;
            }
    }
}

// ---- Reading failures ------------------------------------------------------------------------

TEST(ReadingFailure, AChannelTheHostCannotReadKeepsItsPlane) {
    const Document document = RgbDocument(720, 480, 58982);
    Rendering rendering(kNtsc, kCenter);
    // Makes the read of the second colour channel fail with -1. The fault has to be in place
    // before Run.
    rendering.bench->host.AddCallFault({"channel.readPixels", "channel 1", 1, -1, false});
    ASSERT_EQ(rendering.Run(document).result, kOk) << "a read's code is not examined";
    const PixelRect whole{0, 0, 480, 720};
    // The 1 leaves the green plane at zero, so the expected picture keeps its red and blue and the
    // command still succeeds.
    const std::vector<uint8_t> expected =
        ExpectedFrame(ExpectedPlanes(document, whole, whole, 1), kNtsc);
    EXPECT_EQ(FirstDifference(rendering.Frame(), expected), "");
}

// Only the transparency fails to read: the picture the colour planes hold shows, opaque.
TEST(ReadingFailure, ATransparencyTheHostCannotReadShowsThePictureOpaque) {
    const Document opaque = RgbDocument(720, 480, 58982);
    Rendering rendering(kNtsc, kCenter);
    rendering.bench->host.AddCallFault({"channel.readPixels", "transparency", 1, -1, false});
    ASSERT_EQ(rendering.Run(WithTransparency(opaque)).result, kOk);
    const PixelRect whole{0, 0, 480, 720};
    // The expectation comes from the document without transparency. Had the unread plane of zeros
    // been used as transparency, the whole picture would be black.
    const std::vector<uint8_t> expected =
        ExpectedFrame(ExpectedPlanes(opaque, whole, whole), kNtsc);
    EXPECT_EQ(FirstDifference(rendering.Frame(), expected), "");
}

// A host that gives no document description: nothing can be read, and the picture shows black
// however stale the host's buffer was.
TEST(ReadingFailure, NoDocumentDescriptionShowsThePictureBlack) {
    // New buffers are filled with 0xCD, so black in the frame proves that the module cleared the
    // planes itself.
    Rendering rendering(kNtsc, kCenter, 0xCD);
    rendering.bench->host.SetServiceFault("document",
                                          stand_in::ServiceFault{stand_in::ServiceShape::kMissing});
    ASSERT_EQ(rendering.Run(RgbDocument(720, 480, 58982)).result, kOk);
    EXPECT_TRUE(rendering.Calls({"channel.readPixels"}).empty());
    // Fresh Planes are all zero and opaque, which composes to a black picture over the full 720 x
    // 480.
    EXPECT_EQ(FirstDifference(rendering.Frame(), ExpectedFrame(Planes(720, 480), kNtsc)), "");
}

// A real host's buffers hold stale memory. Whatever the host did not fill must show the same
// on the monitor as it does with the stand-in's zeroed buffers: black, never old memory.
struct StaleBufferCase {
    const char* name;
    Document (*document)();
    Settings settings;
    // Empty where the document's mode alone leaves the planes unread.
    std::optional<stand_in::CallFault> fault;
};

// Allocation faults are picked out by their byte count: 344160 is 720 * 478, the index plane of a
// fitted 640 x 480 document. If the destination size changed, the fault would no longer match.
const StaleBufferCase kStaleBufferCases[] = {
    {"RgbChannelUnread", [] { return RgbDocument(720, 480, 58982); }, kCenter,
     stand_in::CallFault{"channel.readPixels", "channel 1", 1, -1, false}},
    {"GrayChannelUnread", [] { return GrayDocument(720, 480, 8); }, kCenter,
     stand_in::CallFault{"channel.readPixels", "", 1, -1, false}},
    {"TransparencyUnread", [] { return WithTransparency(RgbDocument(720, 480, 58982)); }, kCenter,
     stand_in::CallFault{"channel.readPixels", "transparency", 1, -1, false}},
    {"IndexUnread", [] { return IndexedDocument(640, 480); }, kFitSquare,
     stand_in::CallFault{"channel.readPixels", "", 1, -1, false}},
    {"IndexBufferRefused", [] { return IndexedDocument(640, 480); }, kFitSquare,
     stand_in::CallFault{"buffer.allocate", "344160", 1, host_api::kResultOutOfMemory, false}},
    {"CmykReadsNothing",
     [] { return stand_in::MakeDocument(host_api::kModeCMYK, 720, 480, 4, Pattern); }, kCenter,
     std::nullopt},
};

void PrintTo(const StaleBufferCase& c, std::ostream* os) { *os << c.name; }

class StaleBuffers : public ::testing::TestWithParam<StaleBufferCase> {};

TEST_P(StaleBuffers, WhatTheHostDidNotFillShowsBlack) {
    const StaleBufferCase& c = GetParam();
    const Document document = c.document();
    std::vector<uint8_t> frames[2];
    int16_t results[2] = {};
    // The first run has zeroed buffers and is the reference. 0xCD is neither black nor the gray of
    // the bands, so stale bytes stand out in the second.
    const int fills[2] = {-1, 0xCD};
    for (int run = 0; run < 2; ++run) {
        Rendering rendering(kNtsc, c.settings, fills[run]);
        // Each run has a host of its own, so the fault is added again every time.
        if (c.fault) rendering.bench->host.AddCallFault(*c.fault);
        results[run] = rendering.Run(document).result;
        frames[run] = rendering.Frame();
    }
    // The codes are compared with each other and not with kOk, because a refused index buffer ends
    // the command with an error while the frame is still written.
    EXPECT_EQ(results[1], results[0]);
    // Without this, two runs that wrote no frame would compare equal. The size of the second frame
    // is covered by FirstDifference.
    ASSERT_EQ(frames[0].size(), size_t(kNtsc) * kLineBytes);
    EXPECT_EQ(FirstDifference(frames[1], frames[0]), "") << "stale buffer bytes reached the frame";
}

INSTANTIATE_TEST_SUITE_P(Table, StaleBuffers, ::testing::ValuesIn(kStaleBufferCases),
                         test_support::CaseName());

TEST(ReadingFailure, AFailedPixelAspectRequestMeansSquarePixels) {
    const Document document = RgbDocument(720, 480, 58982);
    Rendering rendering(kNtsc, kCenter);
    rendering.bench->host.AddCallFault({"property.get", "", 1, -1, true});
    ASSERT_EQ(rendering.Run(document).result, kOk);
    // These are the rectangles the frame table gives for a pixel aspect of zero, so a failed
    // request and an unusable value end up the same. With the aspect read, all 720 columns would
    // show.
    const std::vector<uint8_t> expected =
        ExpectedFrame(ExpectedPlanes(document, {0, 41, 480, 678}, {0, 46, 480, 766}), kNtsc);
    EXPECT_EQ(FirstDifference(rendering.Frame(), expected), "");
}

// The index buffer of a 640 x 480 indexed document on 4:3 NTSC, square pixels, Scale to Fit:
// 720 x 478 destination, so 344160 index bytes after 1376640 planar bytes.
struct IndexBufferCase {
    const char* name;
    stand_in::CallFault fault;
    // The code the command must end with. It can differ from the code in the fault: a lock that
    // gives no address is reported as out of memory.
    int16_t result;
};

// The planar buffer is locked before the index buffer, so the lock fault aims at the second lock.
// The -31 case shows that a code from the service is passed on unchanged.
const IndexBufferCase kIndexBufferCases[] = {
    {"AllocationRefused",
     {"buffer.allocate", "344160", 1, host_api::kResultOutOfMemory, false},
     host_api::kResultOutOfMemory},
    {"AllocationFailsWithTheServicesCode", {"buffer.allocate", "344160", 1, -31, false}, -31},
    {"LockGivesNoAddress", {"buffer.lock", "", 2, -1, false}, host_api::kResultOutOfMemory},
};

void PrintTo(const IndexBufferCase& c, std::ostream* os) { *os << c.name; }

class IndexBuffer : public ::testing::TestWithParam<IndexBufferCase> {};

TEST_P(IndexBuffer, FailureIsLeftInTheResultAndTheFrameStillShown) {
    const IndexBufferCase& c = GetParam();
    const Document document = IndexedDocument(640, 480);
    Rendering rendering(kNtsc, kFitSquare);
    rendering.bench->host.AddCallFault(c.fault);
    const stand_in::CommandOutcome outcome = rendering.Run(document);
    EXPECT_EQ(outcome.result, c.result);
    // The command ends after the start step when it fails, and no later selector is sent.
    EXPECT_EQ(outcome.selectors,
              (std::vector<int16_t>{host_api::kSelectorPrepare, host_api::kSelectorStart}));
    // The requested area is cleared once a frame has been sent, as the empty-picture test checks.
    // After this failure it must still be set, although the device did get the frame.
    EXPECT_NE(outcome.requestedAfterStart.bottom, 0) << "ShowImage answered false";
    EXPECT_TRUE(rendering.Calls({"channel.readPixels"}).empty()) << "no index was read";
    // The planes stay as the host's buffer came: black inside the gray.
    const std::vector<uint8_t> expected = ExpectedFrame(Planes(720, 478), kNtsc);
    // The black picture is 720 x 478, so two gray lines remain in the 480-line frame, and their
    // presence shows that the composition still ran.
    EXPECT_EQ(FirstDifference(rendering.Frame(), expected), "") << "composed and shown anyway";
    // The failure path has to unlock and free the planar buffer, and the index buffer too when
    // only its lock failed.
    const stand_in::Accounting left = rendering.bench->host.accounting();
    EXPECT_EQ(left.liveBuffers, 0);
    EXPECT_EQ(left.lockedBuffers, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, IndexBuffer, ::testing::ValuesIn(kIndexBufferCases),
                         test_support::CaseName());

TEST(IndexBuffer, IsAskedForOnePlaneAfterThePlanarBufferAndFreedBeforeTheFrame) {
    Rendering rendering(kNtsc, kFitSquare);
    ASSERT_EQ(rendering.Run(IndexedDocument(640, 480)).result, kOk);
    // 720 * 478 * 4 = 1376640 for the planes, 720 * 478 = 344160 for the indices and 720 * 480 * 3
    // = 1036800 for the frame. The order is part of the check: the index buffer is released before
    // the frame is allocated, so the three are not held at the same time.
    EXPECT_EQ(rendering.Calls({"buffer.allocate", "buffer.free"}),
              (std::vector<std::string>{"buffer.allocate 1376640", "buffer.allocate 344160",
                                        "buffer.free", "buffer.allocate 1036800", "buffer.free",
                                        "buffer.free"}));
}

// A picture of no bytes needs no buffer address: a host that gives null for buffers of no bytes
// still gets the all-gray frame sent, with nothing left allocated or locked.
struct EmptyPictureCase {
    const char* name;
    Document (*document)();
    Settings settings;
};

// A 640 x 480 document fits to 478 lines, so a single row comes to just under one line and is cut
// to none. The indexed case takes the same path with a second empty buffer for its indices.
const EmptyPictureCase kEmptyPictureCases[] = {
    {"RgbOneRowFitted", [] { return RgbDocument(640, 1); }, kFit},
    {"IndexedOneRowFitted", [] { return IndexedDocument(640, 1); }, kFit},
    {"EmptyDocument", [] { return RgbDocument(0, 0); }, kCenter},
};

void PrintTo(const EmptyPictureCase& c, std::ostream* os) { *os << c.name; }

class EmptyPicture : public ::testing::TestWithParam<EmptyPictureCase> {};

TEST_P(EmptyPicture, NeedsNoBufferAddressAndShowsGray) {
    const EmptyPictureCase& c = GetParam();
    // The final true turns on null addresses for empty buffers. The module must not treat such a
    // null as the failed lock that otherwise ends in out of memory.
    Rendering rendering(kNtsc, c.settings, -1, true);
    const stand_in::CommandOutcome outcome = rendering.Run(c.document());
    EXPECT_EQ(outcome.result, kOk);
    // Zero here means the frame was accepted; the failure test above expects the opposite.
    EXPECT_EQ(outcome.requestedAfterStart.bottom, 0) << "the frame was sent";
    // With no picture to place, every byte of the frame is the fill value.
    EXPECT_EQ(
        FirstDifference(rendering.Frame(), std::vector<uint8_t>(size_t(kNtsc) * kLineBytes, kGray)),
        "");
    const stand_in::Accounting left = rendering.bench->host.accounting();
    EXPECT_EQ(left.liveBuffers, 0);
    EXPECT_EQ(left.lockedBuffers, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, EmptyPicture, ::testing::ValuesIn(kEmptyPictureCases),
                         test_support::CaseName());

TEST(IndexBuffer, ANoLinePictureAsksForNoBytesAndShowsGray) {
    Rendering rendering(kNtsc, kFit);
    ASSERT_EQ(rendering.Run(IndexedDocument(640, 1)).result, kOk);
    const std::vector<std::string> allocations = rendering.Calls({"buffer.allocate"});
    // Both the planar and the index buffer are still requested, with a size of 0, so the order of
    // calls is the same as for a picture with lines. The frame keeps its full 1036800 bytes.
    EXPECT_EQ(allocations, (std::vector<std::string>{"buffer.allocate 0", "buffer.allocate 0",
                                                     "buffer.allocate 1036800"}));
    EXPECT_EQ(
        FirstDifference(rendering.Frame(), std::vector<uint8_t>(size_t(kNtsc) * kLineBytes, kGray)),
        "");
}

}  // namespace
