#include "module/render/frame_geometry.h"

#include <cmath>

#include "interface/device_library.h"

namespace frame_math {
namespace {

// Every constant is a double and every product and quotient is rounded on its own, in the
// order written: the results are compared bit for bit with the 32-bit build, so no operation
// may be folded, fused or reordered.
constexpr double kFixedOne = 1.0 / 65536.0;
constexpr double kFourByThreeFactor = 1.0 / 540.0;
constexpr double kSixteenByNineFactor = 1.0 / 405.0;
constexpr double kFrameWidthDouble = 720.0;
constexpr double kOneOverFrameWidth = 1.0 / 720.0;
constexpr double kHalf = 0.5;
constexpr double kThousand = 1000.0;
constexpr double kHundredth = 0.01;
constexpr double kRoundableLimit = 2147483648.0;

constexpr int32_t kFrameWidth = device_api::kFrameWidth;

enum class Mapping { kCentre, kLetterbox, kFourteenByNine, kFit };

struct Span {
    int32_t start = 0;
    int32_t end = 0;
};

// Conversion toward zero; every caller keeps the value inside 32 bits.
int32_t Truncate(double x) { return static_cast<int32_t>(x); }

// The same centring as the public CenterSpan, as a value.
Span CenterSpan(int32_t length, int32_t limit) {
    Span span;
    frame_math::CenterSpan(length, limit, span.start, span.end);
    return span;
}

PixelRect MakeRect(Span rows, Span columns) {
    return PixelRect{rows.start, columns.start, rows.end, columns.end};
}

double CorrectionRatio(double documentAspect, double deviceAspect) {
    double ratio = documentAspect / deviceAspect;
    RoundRatio(ratio);
    return ratio;
}

bool IsUsableRatio(double ratio) { return std::isfinite(ratio) && ratio > 0.0; }

// A pixel aspect that would leave no usable ratio counts as a property the host could not
// give: the ratio of square pixels is used instead.
double ChooseRatio(const GeometryInputs& in, int32_t lines) {
    const double deviceAspect =
        lines * (in.aspectRatio != 0 ? kSixteenByNineFactor : kFourByThreeFactor);
    if (in.pixelAspect) {
        const double ratio = CorrectionRatio(*in.pixelAspect * kFixedOne, deviceAspect);
        if (IsUsableRatio(ratio)) return ratio;
    }
    return CorrectionRatio(1.0, deviceAspect);
}

// Widescreen lists only Center and Pillarbox; any other stored placement is taken as Center.
Mapping ChooseMapping(const GeometryInputs& in) {
    if (in.imageSize != 0) return Mapping::kFit;
    if (in.aspectRatio != 0) return Mapping::kCentre;
    switch (in.placement) {
        case 0:
        case 1:
            return Mapping::kCentre;
        case 2:
            return Mapping::kLetterbox;
        default:
            return Mapping::kFourteenByNine;
    }
}

FrameGeometry MapCentre(const GeometryInputs& in, int32_t lines, double r) {
    const Span rows = CenterSpan(in.rows, lines);
    FrameGeometry g;
    g.source = MakeRect(rows, CenterSpan(in.columns, Truncate(kFrameWidthDouble / r)));
    g.destination = MakeRect(rows, CenterSpan(Truncate(in.columns * r), kFrameWidth));
    return g;
}

FrameGeometry MapLetterbox(const GeometryInputs& in, int32_t lines, double r) {
    const Span columns = CenterSpan(in.columns, kFrameWidth);
    FrameGeometry g;
    g.source = MakeRect(CenterSpan(in.rows, Truncate(lines * r)), columns);
    g.destination = MakeRect(CenterSpan(Truncate(in.rows / r), lines), columns);
    return g;
}

FrameGeometry MapFourteenByNine(const GeometryInputs& in, int32_t lines, double r) {
    const double m = (r + 1.0) * kHalf;
    const double q = 1.0 / m;
    FrameGeometry g;
    g.source = MakeRect(CenterSpan(in.rows, Truncate(lines * m)),
                        CenterSpan(in.columns, Truncate(q * kFrameWidthDouble)));
    g.destination = MakeRect(CenterSpan(Truncate(in.rows * q), lines),
                             CenterSpan(Truncate(in.columns * m), kFrameWidth));
    return g;
}

// The lengths stay in 32 and 64 bits: a scaled width beyond 16 bits must not wrap. With at
// least one row and a positive ratio the width-limited branch always has w >= 1.25, so the
// truncated width that divides there is at least 1.
FrameGeometry MapFit(const GeometryInputs& in, int32_t lines, double r) {
    const double w = in.columns * r;
    const int64_t width = Truncate(w);
    FrameGeometry g;
    g.source = PixelRect{0, 0, in.rows, in.columns};
    if (static_cast<double>(in.rows) / lines <= w * kOneOverFrameWidth) {
        g.destination.right = kFrameWidth;
        g.destination.bottom = static_cast<int32_t>(int64_t{in.rows} * kFrameWidth / width);
    } else {
        g.destination.bottom = lines;
        g.destination.right = static_cast<int32_t>(width * lines / in.rows);
    }
    return g;
}

}  // namespace

void RoundRatio(double& x) {
    if (!(x >= 0.0 && x < kRoundableLimit)) return;
    const int32_t whole = Truncate(x);
    const int32_t thousandths = Truncate((x - whole) * kThousand);
    int32_t hundredths = thousandths / 10;
    if (thousandths >= 100) {
        if (thousandths % 10 >= 5) ++hundredths;
    } else if (hundredths >= 5) {
        // 0.05 up to 0.099 goes up a hundredth beyond its digit, not to the nearest.
        ++hundredths;
    } else {
        hundredths = 0;
    }
    x = hundredths * kHundredth + whole;
}

void CenterSpan(int32_t length, int32_t limit, int32_t& start, int32_t& end) {
    if (length <= limit) {
        start = 0;
        end = length;
        return;
    }
    const int64_t offset = (int64_t{length} - limit) / 2;
    start = static_cast<int32_t>(offset);
    end = static_cast<int32_t>(offset + limit);
}

int32_t FrameLines(int32_t outputMode) {
    return outputMode != 0 ? device_api::kPalLines : device_api::kNtscLines;
}

FrameGeometry ComputeGeometry(const GeometryInputs& inputs) {
    if (inputs.columns <= 0 || inputs.rows <= 0) return FrameGeometry{};
    const int32_t lines = FrameLines(inputs.outputMode);
    const double r = ChooseRatio(inputs, lines);
    switch (ChooseMapping(inputs)) {
        case Mapping::kCentre:
            return MapCentre(inputs, lines, r);
        case Mapping::kLetterbox:
            return MapLetterbox(inputs, lines, r);
        case Mapping::kFourteenByNine:
            return MapFourteenByNine(inputs, lines, r);
        case Mapping::kFit:
            break;
    }
    return MapFit(inputs, lines, r);
}

}  // namespace frame_math
