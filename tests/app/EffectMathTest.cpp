// The rotation helpers the effects rely on, and the effect random ranges.
#include <gtest/gtest.h>

#include "engine/EffectMath.h"
#include "engine/EffectRandom.h"

namespace {

using engine::EffectMath;
using engine::Quaternion;
using engine::Vector3;

// Compares by component with an absolute tolerance, because vectors turned by a quaternion carry
// float rounding.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// At x = 90 and x = 270, y and z turn about the same axis and can't be told apart. The cases there
// keep z at 0, so the angles put in are also the ones read back.
TEST(EffectMathTest, EulerAnglesReadBackExactly) {
    const Vector3 cases[] = {{0, 0, 0},    {0, 90, 0},  {0, 270, 90},   {270, 0, 0}, {90, 0, 0},
                             {30, 45, 60}, {0, 90, 90}, {10, 200, 300}, {270, 90, 0}};
    for (Vector3 e : cases) {
        SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
        Vector3 back = EffectMath::EulerAngles(Quaternion::Euler(e.x, e.y, e.z));
        // Whole degrees read back exactly, so scripts may compare them.
        EXPECT_EQ(back.x, e.x);
        EXPECT_EQ(back.y, e.y);
        EXPECT_EQ(back.z, e.z);
    }
    // x at -90 folds z into y and reads back as 270.
    EXPECT_EQ(EffectMath::EulerAngles(Quaternion::Euler(-90, 0, 0)).x, 270);
}

TEST(EffectMathTest, FromToAndLookRotations) {
    // {0, 0, -1} and {0, -1, 0} lie exactly opposite the start axes used below, where the axis of
    // the half turn is not unique. {0, 1, 0} makes LookRotation look along the usual up axis.
    const Vector3 dirs[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 1, 0}, {0.3f, -0.2f, 0.9f}, {0, -1, 0}};
    for (Vector3 d : dirs) {
        // A rotated axis keeps length 1, so the target is normalized before comparing: {-1, 1, 0}
        // becomes about (-0.707, 0.707, 0).
        Vector3 n = EffectMath::Normalized(d);
        ExpectNear(EffectMath::Forward(EffectMath::FromToRotation({0, 0, 1}, d)), n);
        ExpectNear(EffectMath::Up(EffectMath::FromToRotation({0, 1, 0}, d)), n);
        ExpectNear(EffectMath::Forward(EffectMath::LookRotation(d)), n);
    }
    // A zero vector has no direction; both helpers answer identity for it.
    EXPECT_EQ(EffectMath::FromToRotation({0, 0, 1}, {0, 0, 0}), Quaternion::Identity());
    EXPECT_EQ(EffectMath::LookRotation({0, 0, 0}), Quaternion::Identity());
    // The dot product with the normal is -1, so twice the normal is added: (1, -1, 0) + (0, 2, 0)
    // = (1, 1, 0).
    ExpectNear(EffectMath::Reflect({1, -1, 0}, {0, 1, 0}), {1, 1, 0});
}

// The float overload may return either bound, while the int overload leaves out its upper one:
// Range(0, 2) gives 0 or 1.
TEST(EffectMathTest, RandomRanges) {
    engine::EffectRandom::InitState(3);
    bool low = false, high = false;
    for (int i = 0; i < 200; ++i) {
        float f = engine::EffectRandom::Range(-0.5f, 0.5f);
        EXPECT_GE(f, -0.5f);
        EXPECT_LE(f, 0.5f);
        int k = engine::EffectRandom::Range(0, 2);
        EXPECT_TRUE(k == 0 || k == 1);
        low |= k == 0;
        high |= k == 1;
    }
    EXPECT_TRUE(low && high);
    EXPECT_EQ(engine::EffectRandom::Range(0.0f, 0.0f), 0.0f);
    // With equal bounds the int range is empty, and the bound itself comes back.
    EXPECT_EQ(engine::EffectRandom::Range(4, 4), 4);
    // Reversed bounds are accepted, and the result still lies between them.
    float reversed = engine::EffectRandom::Range(0.2f, -0.2f);
    EXPECT_LE(std::fabs(reversed), 0.2f);
}

} // namespace
