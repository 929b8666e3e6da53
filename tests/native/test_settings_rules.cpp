// The rules that turn stored values from a damaged or foreign descriptor into values the
// dialog can show and the frame geometry already treats them as.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

#include "module/shell/settings_rules.h"

// Holds NormaliseStoredValues to a table of stored and expected settings, then sweeps a grid of
// ordinary and extreme values to check that results stay in range and survive a second pass. The
// equality and the stream operator serve gtest, which compares whole structs and prints both sides
// when they differ. They stand outside the unnamed namespace because gtest's templates find them
// by argument-dependent lookup. A field left out of the equality would let a wrong result pass.
bool operator==(const StoredSettingValues& a, const StoredSettingValues& b) {
    return a.outputMode == b.outputMode && a.placement == b.placement &&
           a.imageSize == b.imageSize && a.aspectRatio == b.aspectRatio &&
           a.applyPixelAspect == b.applyPixelAspect;
}

// The casts make byte-sized values print as numbers; a uint8_t sent straight to the stream comes
// out as a character.
std::ostream& operator<<(std::ostream& out, const StoredSettingValues& v) {
    return out << "{frty " << v.outputMode << ", asrt " << v.placement << ", scop " << v.imageSize
               << ", devt " << int(v.aspectRatio) << ", dpar " << int(v.applyPixelAspect) << "}";
}

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The expected fallback is not always the zero default: an odd output mode or image size becomes 1
// and an odd 4:3 placement becomes 3, while an odd 16:9 placement becomes 0.
struct NormaliseCase {
    const char* what;
    StoredSettingValues stored;
    StoredSettingValues expected;
};

class NormaliseStoredValuesTest : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseStoredValuesTest, GivesTheValueTheGeometryUses) {
    const NormaliseCase& c = GetParam();
    EXPECT_EQ(NormaliseStoredValues(c.stored), c.expected) << c.what;
}

// Fields: outputMode, placement, imageSize, aspectRatio, applyPixelAspect.
const NormaliseCase kCases[] = {
    {"defaults stay", {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}},
    {"every valid 4:3 field stays", {1, 2, 1, 0, 0}, {1, 2, 1, 0, 0}},
    {"last 4:3 placement stays", {0, 3, 0, 0, 1}, {0, 3, 0, 0, 1}},
    {"16:9 pillarbox stays", {1, 1, 0, 1, 1}, {1, 1, 0, 1, 1}},
    {"negative output mode is PAL", {-1, 0, 0, 0, 1}, {1, 0, 0, 0, 1}},
    {"large output mode is PAL", {kMax, 0, 0, 0, 1}, {1, 0, 0, 0, 1}},
    {"odd image size scales to fit", {0, 0, -1, 0, 1}, {0, 0, 1, 0, 1}},
    {"image size 2 scales to fit", {0, 0, 2, 0, 1}, {0, 0, 1, 0, 1}},
    {"boolean 255 aspect ratio is widescreen", {0, 1, 0, 255, 1}, {0, 1, 0, 1, 1}},
    {"boolean 2 pixel aspect applies", {0, 0, 0, 0, 2}, {0, 0, 0, 0, 1}},
    {"4:3 placement past the list is 14:9", {0, 4, 0, 0, 1}, {0, 3, 0, 0, 1}},
    {"4:3 placement -1 is 14:9", {0, -1, 0, 0, 1}, {0, 3, 0, 0, 1}},
    {"4:3 placement minimum is 14:9", {0, kMin, 1, 0, 1}, {0, 3, 1, 0, 1}},
    {"16:9 placement 2 is centre", {0, 2, 0, 1, 1}, {0, 0, 0, 1, 1}},
    {"16:9 placement -1 is centre", {0, -1, 0, 1, 0}, {0, 0, 0, 1, 0}},
    {"16:9 placement maximum is centre", {1, kMax, 1, 1, 1}, {1, 0, 1, 1, 1}},
    // The placement is judged by the list of the normalised aspect ratio: 3 fits 4:3 only.
    {"odd aspect ratio takes the 16:9 list", {0, 3, 0, 7, 1}, {0, 0, 0, 1, 1}},
    {"everything odd at once", {-5, 9, 300, 128, 200}, {1, 0, 1, 1, 1}},
};

// Without a name generator gtest numbers the cases. The descriptions hold spaces and colons, which
// test names cannot, so they appear only in the failure message.
INSTANTIATE_TEST_SUITE_P(Table, NormaliseStoredValuesTest, ::testing::ValuesIn(kCases));

// Whatever is stored, the result lies in what the dialog offers and stays as it is when
// normalised again (so a value once loaded is stored back unchanged).
TEST(NormaliseStoredValues, AlwaysGivesAShowableFixedPoint) {
    const int32_t integers[] = {kMin, -256, -1, 0, 1, 2, 3, 4, 5, 255, 256, kMax};
    const uint8_t booleans[] = {0, 1, 2, 127, 255};
    for (int32_t mode : integers)
        for (int32_t placement : integers)
            for (int32_t size : integers)
                for (uint8_t aspect : booleans)
                    for (uint8_t apply : booleans) {
                        StoredSettingValues once =
                            NormaliseStoredValues({mode, placement, size, aspect, apply});
                        // ASSERT ends the test at the first bad combination; the grid has 12 x 12
                        // x 12 x 5 x 5 = 43200 of them.
                        ASSERT_TRUE(once.outputMode == 0 || once.outputMode == 1);
                        ASSERT_TRUE(once.imageSize == 0 || once.imageSize == 1);
                        ASSERT_LE(once.aspectRatio, 1);
                        ASSERT_LE(once.applyPixelAspect, 1);
                        // The upper limit follows the resulting aspect ratio: placement 2 is kept
                        // with a stored ratio of 0, but becomes 0 with a stored 255, which turns
                        // into 1.
                        int32_t count = once.aspectRatio == kAspectStandard
                                            ? kStandardPlacementCount
                                            : kWidescreenPlacementCount;
                        ASSERT_GE(once.placement, 0);
                        ASSERT_LT(once.placement, count);
                        // The range checks alone would accept a rule that swapped 0 and 1; this
                        // comparison would not.
                        ASSERT_EQ(NormaliseStoredValues(once), once);
                    }
}

}  // namespace
