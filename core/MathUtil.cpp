/*
 * Rounds by splitting the value into its floor and the fraction above it.
 */
#include "core/MathUtil.h"

#include <climits>
#include <cmath>

namespace Tolvik::Common::Utils {

int MathUtil::RoundToInt(float f) {
    double d = static_cast<double>(f);
    if (std::isnan(d)) return 0;
    double below = std::floor(d);
    double fraction = d - below;
    double rounded = below;
    // For -2.5 the floor is -3 and fmod gives -1, so the tie moves up to -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) rounded = below + 1.0;
    if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(rounded);
}

} // namespace Tolvik::Common::Utils
