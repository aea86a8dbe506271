/*
 * Checks the rounding of a float to an int: halves go to the even neighbour, values too large or
 * too small stop at the ends of the int range, and NaN gives 0.
 */
#include "core/MathUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using Tolvik::Common::Utils::MathUtil;

TEST(MathUtilTest, RoundsToNearestWithTiesToEven) {
    // 0.49999997f is the largest float below one half; adding 0.5f in float and cutting off the
    // fraction would give 1 here, not 0.
    struct Case {
        float in;
        int out;
    } cases[] = {
        {0.5f, 0},   {1.5f, 2},   {2.5f, 2},   {3.5f, 4},       {-0.5f, 0},
        {-1.5f, -2}, {-2.5f, -2}, {-1.4f, -1}, {1.4999999f, 1}, {0.49999997f, 0},
        {2.6f, 3},   {-2.6f, -3}, {0.0f, 0},   {-0.0f, 0},      {1e6f + 0.5f, 1000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MathUtil::RoundToInt(c.in), c.out) << c.in;
}

TEST(MathUtilTest, ValuesBeyondTheIntRangeGiveItsEnds) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        int out;
    } cases[] = {
        {2147483520.0f, 2147483520}, // the largest float below 2^31
        {2147483648.0f, INT_MAX},    {1e20f, INT_MAX},  {inf, INT_MAX},
        {-2147483648.0f, INT_MIN},   {-1e20f, INT_MIN}, {-inf, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MathUtil::RoundToInt(c.in), c.out) << c.in;
    EXPECT_EQ(MathUtil::RoundToInt(std::numeric_limits<float>::quiet_NaN()), 0);
}

} // namespace
