/*
 * Draws a picture from a recipe onto a CardCanvas and then converts it, pixel by pixel, into the
 * sample planes of a Document. MakeTestCard drives the work: it rejects recipes it cannot serve,
 * calls the Draw helpers in a fixed order, then sizes the planes and hands them to FillIndexed or
 * FillSamples. The helpers place shapes by the canvas's height and display width, and colours stay
 * 16-bit until the fill step reduces them to the document's depth. StandardTestCards holds the
 * ready-made recipes, and FindTestCard looks them up by name.
 */
#include "host/document/test_card.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "host/document/card_canvas.h"

namespace stand_in {

namespace {

constexpr int32_t kSmallestSide = 16;
constexpr uint16_t kFull = 65535;
constexpr uint16_t kBar = 49151;  // 75 % bars, as studio bars are
// Coarse gray steps keep an indexed card within its 256 palette entries; a smooth ramp could ask
// for a new gray in each column.
constexpr int kIndexedRampSteps = 32;

const Colour kBackground{8224, 8224, 8224};
const Colour kGridLine{26214, 26214, 26214};
const Colour kWhite{kFull, kFull, kFull};
const Colour kBlack{0, 0, 0};
// Ordered by falling Luma, so the bars still step down from light to dark on a gray card.
const Colour kBars[] = {{kBar, kBar, kBar}, {kBar, kBar, 0}, {0, kBar, kBar}, {0, kBar, 0},
                        {kBar, 0, kBar},    {kBar, 0, 0},    {0, 0, kBar}};

struct FrameLine {
    double aspect;
    const char* label;
    Colour colour;
};
const FrameLine kFrameLines[] = {{4.0 / 3.0, "4:3", {kFull, kFull, 0}},
                                 {14.0 / 9.0, "14:9", {0, kFull, kFull}},
                                 {16.0 / 9.0, "16:9", {kFull, 0, kFull}}};

bool IsSupportedMode(host_api::ImageMode mode) {
    return mode == host_api::kModeGrayscale || mode == host_api::kModeIndexed ||
           mode == host_api::kModeRGB || mode == host_api::kModeGray16 ||
           mode == host_api::kModeRGB48;
}

bool IsSixteenBit(host_api::ImageMode mode) {
    return mode == host_api::kModeGray16 || mode == host_api::kModeRGB48;
}

// The second line of the label. The default case stands for 8-bit RGB alone, because MakeTestCard
// has already refused unsupported modes. The aspect is turned from 16.16 into a decimal: 58982 /
// 65536 prints as 0.9000.
std::string ModeText(const TestCardRecipe& recipe) {
    std::string text;
    switch (recipe.mode) {
        case host_api::kModeGrayscale:
            text = "GRAY 8-BIT";
            break;
        case host_api::kModeGray16:
            text = "GRAY 16-BIT";
            break;
        case host_api::kModeIndexed:
            text = "INDEXED";
            break;
        case host_api::kModeRGB48:
            text = "RGB 16-BIT";
            break;
        default:
            text = "RGB 8-BIT";
            break;
    }
    if (recipe.transparency) text += " + ALPHA";
    char aspect[32];
    std::snprintf(aspect, sizeof aspect, "  PAR %.4f", recipe.pixelAspect / 65536.0);
    return text + aspect;
}

// A grid of squares in display space, centred on the picture's centre.
void DrawGrid(CardCanvas& canvas) {
    const double h = canvas.height(), w = canvas.displayWidth();
    const double spacing = h / 12.0, thickness = std::max(1.0, h / 400.0);
    // Starting a whole number of squares before the centre puts one line exactly on it and leaves
    // equal cut squares at both ends. For a display width of 1920 and height of 1080 the spacing
    // is 90, so the vertical lines run 60, 150, ... 960.
    for (double y = h / 2 - std::floor(h / 2 / spacing) * spacing; y < h; y += spacing)
        canvas.FillRect(0, y - thickness / 2, w, y + thickness / 2, kGridLine);
    for (double x = w / 2 - std::floor(w / 2 / spacing) * spacing; x < w; x += spacing)
        canvas.FillRect(x - thickness / 2, 0, x + thickness / 2, h, kGridLine);
}

// Bars and ramp keep to the middle of the 4:3 area, so every placement shows them whole.
void DrawBarsAndRamp(CardCanvas& canvas, int rampSteps) {
    const double h = canvas.height(), w = canvas.displayWidth();
    const double span = std::min(w, h * 4.0 / 3.0) * 0.8, left = (w - span) / 2;
    const int bars = int(sizeof kBars / sizeof kBars[0]);
    // Each bar's right edge is computed by the same formula as the next bar's left edge, so
    // rounding opens no gap between them.
    for (int i = 0; i < bars; ++i)
        canvas.FillRect(left + span * i / bars, h * 0.18, left + span * (i + 1) / bars, h * 0.40,
                        kBars[i]);
    // One column of pixels at a time, so a 16-bit ramp keeps its fine steps.
    const double pixel = w / canvas.width();
    // The step is one document pixel measured in display units, not 1, since the two differ when
    // pixels are not square.
    for (double x = left; x < left + span; x += pixel) {
        double share = (x + pixel / 2 - left) / span;
        // Dividing by one less than the number of steps lets the last step reach full white: with
        // 32 steps, shares from 31/32 up give 31 / 31, and the first step gives 0.
        if (rampSteps > 0) share = std::floor(share * rampSteps) / (rampSteps - 1);
        // The middle of the last column can lie past the ramp's end, giving a share above 1;
        // without the limit the level would wrap round to near black.
        const uint16_t level = uint16_t(std::lround(std::min(share, 1.0) * kFull));
        canvas.FillRect(x, h * 0.60, x + pixel, h * 0.68, Colour{level, level, level});
    }
}

void DrawFrameLines(CardCanvas& canvas) {
    const double h = canvas.height(), w = canvas.displayWidth();
    const double thickness = std::max(1.0, h / 240.0), dot = std::max(1.0, std::floor(h / 160.0));
    for (const FrameLine& line : kFrameLines) {
        // The largest frame of this aspect that fits: full height with space at the sides, or full
        // width with space above and below. In 1920 x 1080 the 4:3 frame is 1440 x 1080; in 768 x
        // 576 the 16:9 frame is 768 x 432.
        const double frameW = std::min(w, h * line.aspect), frameH = frameW / line.aspect;
        const double x0 = (w - frameW) / 2, y0 = (h - frameH) / 2;
        canvas.Outline(x0, y0, x0 + frameW, y0 + frameH, thickness, line.colour);
        const double inset = thickness + dot * 2;
        // 14:9 labels sit lower than 4:3 and 16:9 ones, so that none overlap where the
        // frames share an edge.
        const double drop = line.aspect == 14.0 / 9.0 ? dot * 9 : 0;
        canvas.Text(x0 + inset, y0 + inset + drop, dot, line.label, line.colour);
    }
}

void DrawCircleAndCentre(CardCanvas& canvas) {
    const double h = canvas.height(), w = canvas.displayWidth();
    const double thickness = std::max(1.0, h / 150.0), arm = h / 20.0;
    // The radius follows the height alone, so a picture narrower than 0.84 of its height cuts the
    // circle at the sides.
    canvas.Ring(w / 2, h / 2, h * 0.42, thickness, kWhite);
    canvas.FillRect(w / 2 - arm, h / 2 - thickness / 2, w / 2 + arm, h / 2 + thickness / 2, kWhite);
    canvas.FillRect(w / 2 - thickness / 2, h / 2 - arm, w / 2 + thickness / 2, h / 2 + arm, kWhite);
}

void DrawLabels(CardCanvas& canvas, const TestCardRecipe& recipe) {
    const double h = canvas.height(), w = canvas.displayWidth();
    const double big = std::max(1.0, std::floor(h / 90.0)),
                 small = std::max(1.0, std::floor(h / 150.0));
    const std::string size = std::to_string(recipe.width) + " X " + std::to_string(recipe.height);
    const std::string mode = ModeText(recipe);
    const double top = h * 0.72;
    const double boxW =
        std::max(CardCanvas::TextWidth(size, big), CardCanvas::TextWidth(mode, small));
    // Seven dots of large text, a gap of three, then seven dots of small text; the second line's
    // offset of 10 * big below must match this sum.
    const double boxH = (7 + 3) * big + 7 * small;
    canvas.FillRect((w - boxW) / 2 - 2 * big, top - big, (w + boxW) / 2 + 2 * big, top + boxH + big,
                    kBlack);
    canvas.Text((w - CardCanvas::TextWidth(size, big)) / 2, top, big, size, kWhite);
    canvas.Text((w - CardCanvas::TextWidth(mode, small)) / 2, top + 10 * big, small, mode, kWhite);
}

// Rounds to the nearest level: 128 gives 0 and 129 gives 1. The result stays in 16 bits because
// the document's planes hold uint16_t samples at either depth.
uint16_t ToEightBit(uint16_t value) { return uint16_t((uint32_t(value) * 255 + 32767) / 65535); }

// The weights add up to 65536, so a neutral gray comes back unchanged, and white plus the rounding
// half still fits in 32 bits.
uint16_t Luma(const Colour& c) {
    return uint16_t((19595u * c.red + 38470u * c.green + 7471u * c.blue + 32768u) >> 16);
}

// Builds the palette while scanning from the top left, numbering colours in order of first
// appearance. The planes must already be sized.
void FillIndexed(const CardCanvas& canvas, Document& doc) {
    std::map<uint32_t, uint8_t> indices;
    auto& plane = doc.composite[0];
    for (int32_t y = 0; y < canvas.height(); ++y) {
        for (int32_t x = 0; x < canvas.width(); ++x) {
            const Colour& c = canvas.at(x, y);
            // Keyed by the 8-bit colour, so 16-bit colours that reduce to the same bytes share one
            // entry.
            const uint32_t key = uint32_t(ToEightBit(c.red)) << 16 |
                                 uint32_t(ToEightBit(c.green)) << 8 | ToEightBit(c.blue);
            auto found = indices.find(key);
            if (found == indices.end()) {
                // Tested before adding, so the 256th colour still gets index 255 and a further one
                // throws instead of wrapping to index 0.
                if (indices.size() == 256) throw std::logic_error("test card needs > 256 colours");
                const uint8_t index = uint8_t(indices.size());
                found = indices.emplace(key, index).first;
                doc.palette[0][index] = uint8_t(key >> 16);
                doc.palette[1][index] = uint8_t(key >> 8);
                doc.palette[2][index] = uint8_t(key);
            }
            plane[size_t(y) * size_t(canvas.width()) + size_t(x)] = found->second;
        }
    }
}

void FillSamples(const CardCanvas& canvas, const TestCardRecipe& recipe, Document& doc) {
    const bool sixteen = IsSixteenBit(recipe.mode);
    const bool gray = recipe.mode == host_api::kModeGrayscale || recipe.mode == host_api::kModeGray16;
    for (int32_t y = 0; y < canvas.height(); ++y) {
        for (int32_t x = 0; x < canvas.width(); ++x) {
            const size_t i = size_t(y) * size_t(canvas.width()) + size_t(x);
            const Colour& c = canvas.at(x, y);
            const uint16_t rgb[3] = {c.red, c.green, c.blue};
            if (gray) {
                // Luma is taken at 16 bits and reduced afterwards, so an 8-bit gray sample is
                // rounded from the full-precision colour.
                doc.composite[0][i] = sixteen ? Luma(c) : ToEightBit(Luma(c));
            } else {
                for (int k = 0; k < 3; ++k)
                    doc.composite[size_t(k)][i] = sixteen ? rgb[k] : ToEightBit(rgb[k]);
            }
            if (recipe.transparency) {
                const uint16_t alpha = canvas.alphaAt(x, y);
                doc.transparency[i] = sixteen ? alpha : ToEightBit(alpha);
            }
        }
    }
}

}  // namespace

const std::vector<TestCardRecipe>& StandardTestCards() {
    using host_api::kPixelAspectOne;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Names serve as lookup keys: of two equal ones FindTestCard would only reach the
    // first.
    static const std::vector<TestCardRecipe> cards = {
        {"hd-1920x1080-rgb", 1920, 1080, host_api::kModeRGB, kPixelAspectOne, false},
        {"ntsc-720x480-rgb", 720, 480, host_api::kModeRGB, kNtscPixelAspect, false},
        {"pal-720x576-rgb", 720, 576, host_api::kModeRGB, kPalPixelAspect, false},
        {"ntsc-wide-720x480-rgb", 720, 480, host_api::kModeRGB, kNtscWidePixelAspect, false},
        {"pal-wide-720x576-rgb", 720, 576, host_api::kModeRGB, kPalWidePixelAspect, false},
        {"hd-1920x1080-rgb48", 1920, 1080, host_api::kModeRGB48, kPixelAspectOne, false},
        {"pal-720x576-gray", 720, 576, host_api::kModeGrayscale, kPalPixelAspect, false},
        {"ntsc-720x480-gray16", 720, 480, host_api::kModeGray16, kNtscPixelAspect, false},
        {"ntsc-720x480-indexed", 720, 480, host_api::kModeIndexed, kNtscPixelAspect, false},
        {"hd-1920x1080-rgb-alpha", 1920, 1080, host_api::kModeRGB, kPixelAspectOne, true},
    };
    return cards;
}

// Leaves the caller's recipe untouched when nothing matches.
bool FindTestCard(const std::string& name, TestCardRecipe& recipe) {
    for (const TestCardRecipe& card : StandardTestCards()) {
        if (card.name == name) {
            recipe = card;
            return true;
        }
    }
    return false;
}

Document MakeTestCard(const TestCardRecipe& recipe) {
    // Checked before anything is drawn: the helpers divide by lengths derived from the size and
    // aspect, and an indexed document has nowhere to put alpha.
    if (!IsSupportedMode(recipe.mode) || recipe.width < kSmallestSide || recipe.height < kSmallestSide ||
        recipe.pixelAspect <= 0 || (recipe.transparency && recipe.mode == host_api::kModeIndexed))
        throw std::invalid_argument("no test card of that size, mode or pixel aspect");
    const double aspect = recipe.pixelAspect / 65536.0;
    CardCanvas canvas(recipe.width, recipe.height, aspect);
    // Order matters from here: the background goes first, and the label comes last so that its
    // black box covers the grid behind the text.
    canvas.Fill(kBackground);
    DrawGrid(canvas);
    DrawBarsAndRamp(canvas, recipe.mode == host_api::kModeIndexed ? kIndexedRampSteps : 0);
    DrawFrameLines(canvas);
    DrawCircleAndCentre(canvas);
    DrawLabels(canvas, recipe);
    // The first radius, 0.45 of the height, lies just outside the circle's 0.42; the second is
    // half the display diagonal, the distance from centre to corner.
    if (recipe.transparency)
        canvas.RadialAlpha(recipe.height * 0.45, std::hypot(canvas.displayWidth(), recipe.height) / 2);

    Document doc;
    doc.mode = recipe.mode;
    doc.width = recipe.width;
    doc.height = recipe.height;
    doc.bitsPerSample = IsSixteenBit(recipe.mode) ? 16 : 8;
    doc.pixelAspect = recipe.pixelAspect;
    const bool oneChannel = recipe.mode == host_api::kModeGrayscale ||
                            recipe.mode == host_api::kModeGray16 ||
                            recipe.mode == host_api::kModeIndexed;
    const size_t samples = size_t(recipe.width) * size_t(recipe.height);
    // Sized before filling, since FillIndexed and FillSamples write by index and never grow a
    // plane.
    doc.composite.assign(oneChannel ? 1 : 3, std::vector<uint16_t>(samples));
    if (recipe.transparency) doc.transparency.assign(samples, 0);
    if (recipe.mode == host_api::kModeIndexed) {
        FillIndexed(canvas, doc);
    } else {
        FillSamples(canvas, recipe, doc);
    }
    return doc;
}

}  // namespace stand_in
