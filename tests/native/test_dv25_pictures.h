// Pictures for the DV25 tests, in the layout the encoder takes (720 pixels of blue, green,
// red per line, bottom line first), and the BT.601 studio-range planes a decoder of a
// perfect encoding would give back, worked out here in double precision on their own.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "firewire/dv/dv25.h"

namespace dv25_test {

using dv25::System;

constexpr int kWidth = dv25::kPictureWidth;

struct Rgb {
    uint8_t r, g, b;
};

struct Picture {
    std::string name;
    System system;
    bool smooth;  // gentle content a DV25 encoding must keep at 40 dB and more
    std::vector<uint8_t> bgrBottomUp;

    int lines() const { return dv25::PictureLines(system); }
    Rgb At(int x, int y) const {
        const uint8_t* p = &bgrBottomUp[(size_t(lines() - 1 - y) * kWidth + size_t(x)) * 3];
        return {p[2], p[1], p[0]};
    }
    // Top line first, red, green, blue: ffmpeg's rgb24.
    std::vector<uint8_t> Rgb24() const {
        std::vector<uint8_t> out(size_t(lines()) * kWidth * 3);
        for (int y = 0; y < lines(); ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Rgb c = At(x, y);
                uint8_t* o = &out[(size_t(y) * kWidth + size_t(x)) * 3];
                o[0] = c.r;
                o[1] = c.g;
                o[2] = c.b;
            }
        }
        return out;
    }
};

inline uint8_t ClampByte(double v) {
    return uint8_t(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : std::lround(v)));
}

inline uint32_t Hash(uint32_t i) {
    uint32_t h = i * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h;
}

template <typename Paint>
Picture MakePicture(std::string name, System system, bool smooth, Paint paint) {
    Picture picture{std::move(name), system, smooth, {}};
    const int lines = picture.lines();
    picture.bgrBottomUp.resize(size_t(lines) * kWidth * 3);
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = paint(x, y, lines);
            uint8_t* p = &picture.bgrBottomUp[(size_t(lines - 1 - y) * kWidth + size_t(x)) * 3];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    return picture;
}

// A test card of slow gradients and soft colour fields.
inline Picture SmoothCard(System system) {
    return MakePicture("smooth card", system, true, [](int x, int y, int lines) {
        const double u = double(x) / kWidth, v = double(y) / lines;
        const double pi = std::acos(-1.0);
        const double r = 128 + 90 * std::sin(2 * pi * u) * std::cos(pi * v);
        const double g = 40 + 170 * v;
        const double b = 128 + 80 * std::cos(2 * pi * (u + v) / 2);
        return Rgb{ClampByte(r), ClampByte(g), ClampByte(b)};
    });
}

// 75 % colour bars: white, yellow, cyan, green, magenta, red, blue, black.
inline Picture ColourBars(System system) {
    return MakePicture("colour bars", system, false, [](int x, int, int) {
        const int bar = x * 8 / kWidth;
        const uint8_t on = 191;
        const bool r = bar == 0 || bar == 1 || bar == 4 || bar == 5;
        const bool g = bar <= 3;
        const bool b = bar == 0 || bar == 2 || bar == 4 || bar == 6;
        return Rgb{uint8_t(r ? on : 0), uint8_t(g ? on : 0), uint8_t(b ? on : 0)};
    });
}

// A circular zone plate: frequency rising to the sampling limit at the corners.
inline Picture ZonePlate(System system) {
    return MakePicture("zone plate", system, false, [](int x, int y, int lines) {
        const double dx = x - kWidth / 2.0, dy = y - lines / 2.0;
        const double pi = std::acos(-1.0);
        const double k = pi / (2.0 * (kWidth / 2.0));
        const uint8_t level = ClampByte(128 + 110 * std::cos(k * (dx * dx + dy * dy)));
        return Rgb{level, level, level};
    });
}

// Lines of glyph-like strokes one pixel wide, white on black.
inline Picture OnePixelText(System system) {
    return MakePicture("one-pixel text", system, false, [](int x, int y, int) {
        const int cellX = x / 6, cellY = y / 10, inX = x % 6, inY = y % 10;
        const uint32_t glyph = Hash(uint32_t(cellY * 1000 + cellX));
        bool ink = false;
        if (inY < 8 && inX < 5) {
            const bool vertical = inX % 2 == 0 && (glyph >> (inX / 2 * 4 + inY / 2)) & 1;
            const bool horizontal = inY % 3 == 0 && (glyph >> (12 + inY / 3 * 3 + inX / 2)) & 1;
            ink = vertical || horizontal;
        }
        const uint8_t level = ink ? 235 : 16;
        return Rgb{level, level, level};
    });
}

// Independent uniform noise in every channel.
inline Picture Noise(System system) {
    return MakePicture("noise", system, false, [](int x, int y, int) {
        const uint32_t h = Hash(uint32_t(y * kWidth + x));
        return Rgb{uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)};
    });
}

// Mid-gray with a fine coloured checkerboard in the last 16 columns, where 525/60 keeps its
// square right-edge macroblocks, and a one-pixel line in the very last column.
inline Picture RightEdgeDetail(System system) {
    return MakePicture("right-edge detail", system, false, [](int x, int y, int) {
        if (x == kWidth - 1) return Rgb{255, 255, 255};
        if (x >= kWidth - 16) {
            return (x + y) % 2 == 0 ? Rgb{230, 20, 20} : Rgb{20, 20, 230};
        }
        return Rgb{128, 128, 128};
    });
}

// A test pattern after ffmpeg's testsrc2: a soft colour ramp behind large flat fields of
// saturated colour, a gray step wedge, a ring and big block digits, all with sharp edges.
inline Picture TestPattern(System system) {
    return MakePicture("test pattern", system, false, [](int x, int y, int lines) {
        const double u = double(x) / kWidth, v = double(y) / lines;
        Rgb c{ClampByte(60 + 120 * u), ClampByte(60 + 120 * v), ClampByte(180 - 120 * u)};
        const Rgb fields[] = {{230, 30, 30},  {30, 230, 30},  {30, 30, 230},
                              {230, 230, 30}, {30, 230, 230}, {230, 30, 230}};
        if (v > 0.1 && v < 0.3 && u > 0.05 && u < 0.95) c = fields[int((u - 0.05) / 0.15)];
        if (v > 0.75 && v < 0.9) {
            const uint8_t step = uint8_t(16 + 219 * (x * 8 / kWidth) / 7);
            c = {step, step, step};
        }
        const double dx = x - kWidth / 2.0, dy = y - lines / 2.0;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r > 80 && r < 100) c = {250, 250, 250};
        // Seven-segment-like digits: bars 12 wide, 40 tall, on a 60 pixel pitch.
        if (v > 0.4 && v < 0.6 && (u < 0.3 || u > 0.7)) {
            const int cell = x / 60, inX = x % 60, inY = int((v - 0.4) * lines) % 60;
            const uint32_t segments = Hash(uint32_t(cell + 7)) | 1u;
            const bool top = inY < 10 && (segments & 2),
                       middle = inY >= 25 && inY < 35 && (segments & 4);
            const bool left = inX < 10 && (segments & 8),
                       right = inX >= 40 && inX < 50 && (segments & 16);
            if (inX < 50 && (top || middle || left || right)) c = {20, 20, 20};
        }
        return c;
    });
}

// The Mandelbrot set's edge in a smooth palette: flat inside, ever finer detail at its
// border.
inline Picture Mandelbrot(System system) {
    return MakePicture("mandelbrot", system, false, [](int x, int y, int lines) {
        const double cr = -0.745 + (x - kWidth / 2.0) * 0.0045 / 1.0;
        const double ci = 0.11 + (y - lines / 2.0) * 0.0045 / 1.0;
        double zr = 0, zi = 0;
        int n = 0;
        constexpr int kLimit = 96;
        for (; n < kLimit && zr * zr + zi * zi < 4.0; ++n) {
            const double t = zr * zr - zi * zi + cr;
            zi = 2 * zr * zi + ci;
            zr = t;
        }
        if (n == kLimit) return Rgb{10, 10, 40};
        const double pi = std::acos(-1.0);
        const double t = double(n) / 24.0;
        return Rgb{ClampByte(128 + 127 * std::sin(2 * pi * t)),
                   ClampByte(128 + 127 * std::sin(2 * pi * t + 2.1)),
                   ClampByte(128 + 127 * std::sin(2 * pi * t + 4.2))};
    });
}

// Sums of sines in every channel, the classic plasma; `density` multiplies its frequencies.
inline Picture PlasmaOf(std::string name, System system, double density) {
    return MakePicture(std::move(name), system, false, [density](int x, int y, int lines) {
        const double pi = std::acos(-1.0);
        const double fx = x * density, fy = y * density;
        const double dx = fx - kWidth * density / 2.0, dy = fy - lines * density / 2.0;
        const double p = std::sin(fx / 37.0) + std::sin(fy / 23.0) + std::sin((fx + fy) / 41.0) +
                         std::sin(std::sqrt(dx * dx + dy * dy) / 19.0);
        return Rgb{ClampByte(128 + 127 * std::sin(pi * p / 2.0)),
                   ClampByte(128 + 127 * std::sin(pi * p / 2.0 + 2.0)),
                   ClampByte(128 + 127 * std::cos(pi * p / 3.0))};
    });
}

inline Picture Plasma(System system) { return PlasmaOf("plasma", system, 1.0); }
inline Picture DensePlasma(System system) { return PlasmaOf("dense plasma", system, 4.0); }

// The picture classes the encoder is measured on, from easy to hardest.
inline std::vector<Picture> ClassPictures(System system) {
    return {ColourBars(system),  TestPattern(system), Mandelbrot(system),   Plasma(system),
            DensePlasma(system), ZonePlate(system),   OnePixelText(system), Noise(system)};
}

// The classes and the pictures that probe single features.
inline std::vector<Picture> AllPictures(System system) {
    std::vector<Picture> all = ClassPictures(system);
    all.push_back(SmoothCard(system));
    all.push_back(RightEdgeDetail(system));
    return all;
}

// Y', Cb, Cr planes as ffmpeg's yuv411p (525/60) or yuv420p (625/50) store them.
struct Planes {
    int chromaWidth;
    int chromaLines;
    std::vector<uint8_t> y, cb, cr;

    std::vector<uint8_t> Concatenated() const {
        std::vector<uint8_t> out(y);
        out.insert(out.end(), cb.begin(), cb.end());
        out.insert(out.end(), cr.begin(), cr.end());
        return out;
    }
};

inline Planes EmptyPlanes(System system) {
    const int lines = dv25::PictureLines(system);
    Planes planes;
    planes.chromaWidth = system == System::k525_60 ? kWidth / 4 : kWidth / 2;
    planes.chromaLines = system == System::k525_60 ? lines : lines / 2;
    planes.y.resize(size_t(kWidth) * lines);
    planes.cb.resize(size_t(planes.chromaWidth) * planes.chromaLines);
    planes.cr.resize(planes.cb.size());
    return planes;
}

inline Planes SplitPlanes(System system, const std::vector<uint8_t>& bytes) {
    Planes planes = EmptyPlanes(system);
    if (bytes.size() != planes.y.size() + 2 * planes.cb.size()) return Planes{};
    auto from = bytes.begin();
    planes.y.assign(from, from + planes.y.size());
    from += planes.y.size();
    planes.cb.assign(from, from + planes.cb.size());
    from += planes.cb.size();
    planes.cr.assign(from, from + planes.cr.size());
    return planes;
}

// BT.601: E'Y = 0.299 R' + 0.587 G' + 0.114 B'; Y' = 16 + 219 E'Y,
// Cb = 128 + 224 (B' - E'Y) / 1.772, Cr = 128 + 224 (R' - E'Y) / 1.402. Chroma is the mean
// over the luma samples it stands for: 4 x 1 for 4:1:1, 2 x 2 for 4:2:0.
inline double LumaFraction(Rgb c) { return (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) / 255.0; }

inline double StudioLuma(Rgb c) { return 16 + 219 * LumaFraction(c); }

// Cb and Cr of the mean of the colours added.
struct StudioChroma {
    double cb = 0, cr = 0;
    int count = 0;

    void Add(Rgb c) {
        const double e = LumaFraction(c);
        cb += (c.b / 255.0 - e) / 1.772;
        cr += (c.r / 255.0 - e) / 1.402;
        ++count;
    }
    double Cb() const { return 128 + 224 * cb / count; }
    double Cr() const { return 128 + 224 * cr / count; }
};

// The code nearest a value, halves up. Some lumas are exactly a half (Y' 52.5, 125.5 and
// 198.5), which the doubles' rounding errors, near 1e-13, could put either side of it; every
// other luma, and every mean of four pixels' colour differences, lies at least a millionth
// from a half, so rounding from a hair above gives every value its exact code.
inline uint8_t StudioCode(double v) { return ClampByte(v + 1e-9); }

inline Planes StudioPlanes(const Picture& picture) {
    Planes planes = EmptyPlanes(picture.system);
    const int lines = picture.lines();
    const int spanX = kWidth / planes.chromaWidth, spanY = lines / planes.chromaLines;
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            planes.y[size_t(y) * kWidth + x] = StudioCode(StudioLuma(picture.At(x, y)));
        }
    }
    for (int cy = 0; cy < planes.chromaLines; ++cy) {
        for (int cx = 0; cx < planes.chromaWidth; ++cx) {
            StudioChroma chroma;
            for (int dy = 0; dy < spanY; ++dy) {
                for (int dx = 0; dx < spanX; ++dx) {
                    chroma.Add(picture.At(cx * spanX + dx, cy * spanY + dy));
                }
            }
            const size_t i = size_t(cy) * planes.chromaWidth + cx;
            planes.cb[i] = StudioCode(chroma.Cb());
            planes.cr[i] = StudioCode(chroma.Cr());
        }
    }
    return planes;
}

// Peak signal to noise ratio of 8-bit samples; identical samples give 99 dB.
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0.0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

inline const char* SystemName(System system) {
    return system == System::k525_60 ? "525/60" : "625/50";
}

}  // namespace dv25_test
