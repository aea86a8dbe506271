// Rounding helpers.
#pragma once

namespace Tolvik::Common::Utils {

class MathUtil {
public:
    // `f` widened to double and rounded to the nearest integer, ties to the even neighbour
    // (1.5 -> 2, 2.5 -> 2, -2.5 -> -2). Values beyond the int range give the nearest end of it;
    // NaN gives 0.
    static int RoundToInt(float f);
};

} // namespace Tolvik::Common::Utils
