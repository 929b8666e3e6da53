// The encoder's frames judged by decoders nobody here wrote: Debian's ffmpeg/ffprobe and
// libdv's playdv. They must read each frame as DV video of the right kind, without a
// warning, and give back the picture as well as ffmpeg's own DV encoder does, measured on
// the same picture in the same run.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "firewire/dv/dv25.h"
#include "firewire/dv/quantisation.h"
#include "tests/native/test_dv25_ffmpeg.h"
#include "tests/native/test_dv25_pictures.h"

namespace {

using dv25::AspectRatio;
using dv25::System;
using namespace dv25_test;

std::vector<uint8_t> FfmpegRgb(const std::string& dv) {
    const std::string out = dv + ".rgb";
    RunTool("ffmpeg -nostdin -y -v error -f dv -i '" + dv +
            "' -frames:v 1 -sws_flags bicubic+accurate_rnd+full_chroma_int -f rawvideo "
            "-pix_fmt rgb24 '" +
            out + "'");
    return ReadFile(out);
}

// libdv's playdv decodes from standard input and dumps the frame as a PPM. It wants a
// display to exist, so it gets a private virtual one.
std::vector<uint8_t> LibdvRgb(const std::string& dv, std::string* diagnostics = nullptr) {
    const std::string pattern = dv + "-libdv%03d.ppm";
    RunTool("(xvfb-run -a playdv -d 1 --disable-audio --no-mmap --dump-frames='" + pattern +
                "' -n 1 -- < '" + dv + "' >/dev/null)",
            diagnostics);
    std::vector<uint8_t> ppm = ReadFile(dv + "-libdv000.ppm");
    // "P6", a comment, "720 480", "255": the header lines other than comments are three.
    size_t at = 0;
    for (int fields = 0; at < ppm.size() && fields < 3;) {
        const bool comment = ppm[at] == '#';
        while (at < ppm.size() && ppm[at] != '\n') ++at;
        ++at;
        if (!comment) ++fields;
    }
    if (at > ppm.size()) return {};
    return std::vector<uint8_t>(ppm.begin() + long(at), ppm.end());
}

// What playdv says beyond its usual report of the format, the audio, the display it used and
// the frames it processed (and GTK's remark on leaving a main loop it never entered).
std::string LibdvComplaints(const std::string& text) {
    const char* const kUsual[] = {"format ", "Audio is ", " Using gtk", "Processed ",
                                  "IA__gtk_main_quit"};
    std::istringstream lines(text);
    std::string line, kept;
    while (std::getline(lines, line)) {
        bool usual = line.empty();
        for (const char* prefix : kUsual) usual = usual || line.find(prefix) != std::string::npos;
        if (!usual) kept += line + "\n";
    }
    return kept;
}

std::vector<uint8_t> LumaOfRgb(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> y(rgb.size() / 3);
    for (size_t i = 0; i < y.size(); ++i) {
        y[i] = StudioCode(StudioLuma(Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}));
    }
    return y;
}

class Dv25Decoders : public ::testing::TestWithParam<System> {
protected:
    void SetUp() override {
        ASSERT_TRUE(TheScratch().valid());
        ASSERT_TRUE(FfmpegPresent()) << "ffmpeg is not installed";
        ASSERT_EQ(RunTool("which playdv xvfb-run >/dev/null"), 0) << "libdv-bin or xvfb is missing";
    }
};

TEST_P(Dv25Decoders, FfprobeReadsTheStreamAsDvOfTheRightKind) {
    const System system = GetParam();
    struct Case {
        AspectRatio aspect;
        const char* sampleAspect;
        const char* displayAspect;
    };
    const bool ntsc = system == System::k525_60;
    const Case cases[] = {
        {AspectRatio::k4x3, ntsc ? "8:9" : "16:15", "4:3"},
        {AspectRatio::k16x9, ntsc ? "32:27" : "64:45", "16:9"},
    };
    for (const Case& c : cases) {
        const std::string dv = TheScratch().Path("probe.dv");
        WriteFile(dv, Encode(SmoothCard(system), c.aspect, nullptr));
        const std::string report = TheScratch().Path("probe.txt");
        ASSERT_EQ(RunTool("ffprobe -v error -select_streams v:0 -show_entries "
                          "stream=codec_name,width,height,pix_fmt,r_frame_rate,sample_aspect_ratio,"
                          "display_aspect_ratio -of default=noprint_wrappers=1 '" +
                          dv + "' >'" + report + "'"),
                  0);
        const std::string expected =
            std::string("codec_name=dvvideo\nwidth=720\nheight=") +
            std::to_string(dv25::PictureLines(system)) + "\nsample_aspect_ratio=" + c.sampleAspect +
            "\ndisplay_aspect_ratio=" + c.displayAspect + "\npix_fmt=" + PixelFormat(system) +
            "\nr_frame_rate=" + FrameRateText(system) + "\n";
        EXPECT_EQ(ReadText(report), expected) << SystemName(system) << " " << c.displayAspect;

        const std::string audio = TheScratch().Path("audio.txt");
        ASSERT_EQ(
            RunTool("ffprobe -v error -select_streams a:0 -show_entries "
                    "stream=codec_name,sample_rate,channels -of default=noprint_wrappers=1 '" +
                    dv + "' >'" + audio + "'"),
            0);
        EXPECT_EQ(ReadText(audio), "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");

        std::string libdvSays;
        EXPECT_FALSE(LibdvRgb(dv, &libdvSays).empty());
        EXPECT_NE(libdvSays.find(std::string("format ") + c.displayAspect), std::string::npos)
            << libdvSays;
        EXPECT_NE(libdvSays.find("Audio is 48.0 kHz, 16 bits quantization, 2 channels"),
                  std::string::npos)
            << libdvSays;
    }
}

// Every picture, hard ones included: no segment overflows, ffmpeg decodes without a word,
// the Y'CbCr PSNR is within 0.5 dB (Y') and 1 dB (Cb, Cr) of ffmpeg's own encoder on the same
// planes, smooth content keeps 40 dB in Y'CbCr and RGB, and libdv agrees with ffmpeg in Y'.
TEST_P(Dv25Decoders, DecodersGiveThePictureBackAsWellAsFfmpegsOwnEncoder) {
    const System system = GetParam();
    for (const Picture& picture : AllPictures(system)) {
        SCOPED_TRACE(std::string(SystemName(system)) + " " + picture.name);
        dv25::EncodeReport report;
        const std::string dv = TheScratch().Path("ours.dv");
        WriteFile(dv, Encode(picture, AspectRatio::k4x3, &report));
        EXPECT_EQ(report.overflowingSegments, 0);

        const Planes reference = StudioPlanes(picture);
        std::string warnings;
        const Planes ours = FfmpegPlanes(system, dv, warnings);
        ASSERT_FALSE(ours.y.empty()) << "ffmpeg could not decode the frame";
        EXPECT_EQ(warnings, "") << "ffmpeg's decoder complained";

        std::string baselineWarnings;
        const Planes theirs =
            FfmpegPlanes(system, FfmpegBaseline(picture, reference), baselineWarnings);
        ASSERT_FALSE(theirs.y.empty()) << "ffmpeg's encoder made no frame";

        const PlanePsnr got = Compare(ours, reference);
        const PlanePsnr yardstick = Compare(theirs, reference);
        std::printf(
            "[ figures  ] %s %-18s ours Y' %.2f Cb %.2f Cr %.2f | ffmpeg Y' %.2f Cb %.2f "
            "Cr %.2f dB\n",
            SystemName(system), picture.name.c_str(), got.y, got.cb, got.cr, yardstick.y,
            yardstick.cb, yardstick.cr);
        EXPECT_GE(got.y, yardstick.y - 0.5);
        EXPECT_GE(got.cb, yardstick.cb - 1.0);
        EXPECT_GE(got.cr, yardstick.cr - 1.0);

        const std::vector<uint8_t> ffmpegRgb = FfmpegRgb(dv);
        if (picture.smooth) {
            EXPECT_GE(got.y, 40.0);
            EXPECT_GE(got.cb, 40.0);
            EXPECT_GE(got.cr, 40.0);
            const double rgb = Psnr(ffmpegRgb, picture.Rgb24());
            std::printf("[ figures  ] %s %-18s ours RGB %.2f dB\n", SystemName(system),
                        picture.name.c_str(), rgb);
            EXPECT_GE(rgb, 40.0);
        }

        std::string libdvSays;
        const std::vector<uint8_t> libdv = LibdvRgb(dv, &libdvSays);
        ASSERT_EQ(libdv.size(), size_t(kWidth) * picture.lines() * 3) << "libdv decoded nothing";
        EXPECT_EQ(LibdvComplaints(libdvSays), "") << "libdv complained";
        const double agreement = Psnr(LumaOfRgb(libdv), LumaOfRgb(ffmpegRgb));
        std::printf("[ figures  ] %s %-18s libdv against ffmpeg in Y' %.2f dB\n",
                    SystemName(system), picture.name.c_str(), agreement);
        EXPECT_GE(agreement, 40.0);
    }
}

// On every picture class our encoding is at least as good as ffmpeg's own: chroma at or
// above it, and luma too. Only where every segment fits at the finest steps is there a
// rounding margin: there both encoders code every coefficient to the nearest step from the
// same exact codes, so the two differ only by how each rounds its transform against the
// decoder's own rounding, under a hundredth of a dB either way. Where the rate control chose
// coarser steps, its choice must not lose luma.
TEST_P(Dv25Decoders, EveryPictureClassIsAtLeastAsGoodAsFfmpegsOwnEncoder) {
    constexpr double kRoundingMargin = 0.01;
    for (const Picture& picture : ClassPictures(GetParam())) {
        SCOPED_TRACE(std::string(SystemName(GetParam())) + " " + picture.name);
        dv25::EncodeReport report;
        ASSERT_FALSE(Encode(picture, dv25::AspectRatio::k4x3, &report).empty());
        const bool allFinest = report.coarsestQuantisation == dv25::kFinestQno;
        const BothPsnr psnr = PsnrOfBoth(picture);
        ASSERT_TRUE(psnr.decoded);
        std::printf("[ figures  ] %s %-18s ours Y' %.2f C %.2f | ffmpeg Y' %.2f C %.2f dB%s\n",
                    SystemName(GetParam()), picture.name.c_str(), psnr.ours.y, psnr.ours.chroma,
                    psnr.ffmpeg.y, psnr.ffmpeg.chroma,
                    allFinest ? " (all at the finest steps)" : "");
        EXPECT_GE(psnr.ours.y, psnr.ffmpeg.y - (allFinest ? kRoundingMargin : 0.0));
        EXPECT_GE(psnr.ours.chroma, psnr.ffmpeg.chroma);
    }
}

INSTANTIATE_TEST_SUITE_P(BothSystems, Dv25Decoders,
                         ::testing::Values(System::k525_60, System::k625_50),
                         [](const ::testing::TestParamInfo<System>& info) {
                             return std::string(info.param == System::k525_60 ? "Ntsc" : "Pal");
                         });

}  // namespace
