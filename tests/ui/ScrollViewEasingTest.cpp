#include "platform/ScrollViewEasing.h"

#include <array>
#include <gtest/gtest.h>
#include <string>

namespace {

using ScrollViewExt::Ease;
using ScrollViewExt::Evaluate;

struct EaseCase {
    Ease ease;
    // The curve at progress 0.2, 0.45 and 0.7, worked out in double precision from the classic
    // (time, begin, change, duration) easing equations with begin 0, change 1 and duration 1.
    std::array<double, 3> at;
};

constexpr std::array<float, 3> kPoints = {0.2f, 0.45f, 0.7f};

const EaseCase kCases[] = {
    {Ease::Linear, {0.2, 0.45, 0.7}},
    {Ease::InBack, {-0.04645056, -0.09838847, 0.09286774}},
    {Ease::InBounce, {0.06, 0.2498438, 0.319375}},
    {Ease::InCirc, {0.0202041, 0.1069714, 0.2858572}},
    {Ease::InCubic, {0.008, 0.091125, 0.343}},
    {Ease::InElastic, {-0.001953125, 0.01104854, 0.125}},
    {Ease::InExpo, {0.00390625, 0.02209709, 0.125}},
    {Ease::InQuad, {0.04, 0.2025, 0.49}},
    {Ease::InQuart, {0.0016, 0.04100625, 0.2401}},
    {Ease::InQuint, {0.00032, 0.01845281, 0.16807}},
    {Ease::InSine, {0.04894348, 0.239594, 0.5460095}},
    {Ease::OutBack, {0.7058022, 1.065253, 1.0802}},
    {Ease::OutBounce, {0.3025, 0.8189062, 0.930625}},
    {Ease::OutCirc, {0.6, 0.8351647, 0.9539392}},
    {Ease::OutCubic, {0.488, 0.833625, 0.973}},
    {Ease::OutElastic, {1.125, 1.044194, 1.003906}},
    {Ease::OutExpo, {0.75, 0.9558058, 0.9921875}},
    {Ease::OutQuad, {0.36, 0.6975, 0.91}},
    {Ease::OutQuart, {0.5904, 0.9084937, 0.9919}},
    {Ease::OutQuint, {0.67232, 0.9496716, 0.99757}},
    {Ease::OutSine, {0.309017, 0.649448, 0.8910065}},
    {Ease::InOutBack, {-0.09255566, 0.2594062, 1.078833}},
    {Ease::InOutBounce, {0.11375, 0.4621875, 0.955}},
    {Ease::InOutCirc, {0.04174243, 0.2820551, 0.9}},
    {Ease::InOutCubic, {0.032, 0.3645, 0.892}},
    {Ease::InOutElastic, {-0.00390625, 0.04341204, 0.9760611}},
    {Ease::InOutExpo, {0.0078125, 0.25, 0.96875}},
    {Ease::InOutQuad, {0.08, 0.405, 0.82}},
    {Ease::InOutQuart, {0.0128, 0.32805, 0.9352}},
    {Ease::InOutQuint, {0.00512, 0.295245, 0.96112}},
    {Ease::InOutSine, {0.0954915, 0.4217828, 0.7938926}},
};

class EaseTest : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseTest, MatchesTheStandardCurve) {
    const EaseCase& c = GetParam();
    EXPECT_FLOAT_EQ(Evaluate(c.ease, 0), 0);
    EXPECT_FLOAT_EQ(Evaluate(c.ease, 1), 1);
    for (size_t i = 0; i < kPoints.size(); ++i)
        EXPECT_NEAR(Evaluate(c.ease, kPoints[i]), c.at[i], 2e-6) << "at " << kPoints[i];
}

INSTANTIATE_TEST_SUITE_P(Curves, EaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EaseCase>& info) {
                             return "Ease" + std::to_string(static_cast<int>(info.param.ease));
                         });

TEST(EaseTest, InOutBackOvershootsLikeTheStandardCurve) {
    EXPECT_NEAR(Evaluate(Ease::InOutBack, 0.25f), -0.0996818, 2e-6);
    EXPECT_NEAR(Evaluate(Ease::InOutBack, 0.75f), 1.0996818, 2e-6);
}

TEST(EaseTest, ProgressOutsideZeroToOneIsClamped) {
    EXPECT_FLOAT_EQ(Evaluate(Ease::InOutElastic, -0.5f), 0);
    EXPECT_FLOAT_EQ(Evaluate(Ease::InOutBack, 2), 1);
    EXPECT_FLOAT_EQ(Evaluate(static_cast<Ease>(99), 0.3f), 0.3f);
}

} // namespace
