// The encoder's frames and ffmpeg's own DV encoding of the same planes, both rebuilt by the
// exact decoder: with no decoder's rounding in between, ours must be at least as good in luma
// on every picture class.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/native/test_dv25_exact_decoder.h"
#include "tests/native/test_dv25_ffmpeg.h"
#include "tests/native/test_dv25_pictures.h"

namespace {

using dv25::System;
using namespace dv25_test;

class Dv25ExactDecoding : public ::testing::TestWithParam<System> {
protected:
    void SetUp() override {
        ASSERT_TRUE(TheScratch().valid()) << "no scratch folder";
        ASSERT_TRUE(FfmpegPresent()) << "ffmpeg is not installed";
    }
    const ExactLumaDecoder decoder_;
};

// The exact decoder reads what ffmpeg's decoder reads: both give back the same luma but for
// their rounding, on our frames and on ffmpeg's, smooth ones and ones whose blocks overflow
// into their macroblock's and segment's free space.
TEST_P(Dv25ExactDecoding, AgreesWithFfmpegsDecoder) {
    for (const Picture& picture : {SmoothCard(GetParam()), DensePlasma(GetParam()),
                                   OnePixelText(GetParam()), Noise(GetParam())}) {
        const Planes reference = StudioPlanes(picture);
        const std::string ours = TheScratch().Path("ours.dv");
        WriteFile(ours, Encode(picture, dv25::AspectRatio::k4x3));
        for (const std::string& dv : {ours, FfmpegBaseline(picture, reference)}) {
            SCOPED_TRACE(std::string(SystemName(GetParam())) + " " + picture.name + " " + dv);
            std::string warnings;
            const Planes ffmpeg = FfmpegPlanes(GetParam(), dv, warnings);
            const std::vector<uint8_t> exact = decoder_.Decode(GetParam(), ReadFile(dv));
            ASSERT_FALSE(exact.empty());
            const double agreement = Psnr(exact, ffmpeg.y);
            std::printf("[ figures  ] %s %-18s exact decoder against ffmpeg's in Y' %.2f dB\n",
                        SystemName(GetParam()), picture.name.c_str(), agreement);
            EXPECT_GE(agreement, 52.0);
        }
    }
}

TEST_P(Dv25ExactDecoding, EveryPictureClassIsAtLeastAsGoodAsFfmpegsOwnEncoder) {
    for (const Picture& picture : ClassPictures(GetParam())) {
        SCOPED_TRACE(std::string(SystemName(GetParam())) + " " + picture.name);
        const Planes reference = StudioPlanes(picture);
        const std::vector<uint8_t> ours =
            decoder_.Decode(GetParam(), Encode(picture, dv25::AspectRatio::k4x3));
        const std::vector<uint8_t> theirs =
            decoder_.Decode(GetParam(), ReadFile(FfmpegBaseline(picture, reference)));
        ASSERT_FALSE(ours.empty());
        ASSERT_FALSE(theirs.empty());
        const double got = Psnr(ours, reference.y), yardstick = Psnr(theirs, reference.y);
        std::printf("[ figures  ] %s %-18s exactly decoded Y' ours %.3f | ffmpeg %.3f dB\n",
                    SystemName(GetParam()), picture.name.c_str(), got, yardstick);
        EXPECT_GE(got, yardstick);
    }
}

INSTANTIATE_TEST_SUITE_P(BothSystems, Dv25ExactDecoding,
                         ::testing::Values(System::k525_60, System::k625_50),
                         [](const ::testing::TestParamInfo<System>& info) {
                             return std::string(info.param == System::k525_60 ? "Ntsc" : "Pal");
                         });

}  // namespace
