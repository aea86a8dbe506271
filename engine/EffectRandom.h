// Seedable random ranges for effects (spread, shake). One generator for the process, main thread
// only; InitState makes a sequence repeatable.
#pragma once

#include <cstdint>

namespace engine {

class EffectRandom {
public:
    static void InitState(uint32_t seed);
    // A float in [min, max], both ends included (also when min > max: between the two).
    static float Range(float min, float max);
    // An integer in [min, max), max excluded; min when max <= min.
    static int Range(int min, int max);
};

} // namespace engine
