/*
 * Draws from one generator with a fixed starting seed, so the same calls in the same order give
 * the same numbers in each run.
 */
#include "engine/EffectRandom.h"

#include <random>

namespace engine {

namespace {
std::mt19937& Generator() {
    static std::mt19937 generator(0x5eed1234u);
    return generator;
}
} // namespace

void EffectRandom::InitState(uint32_t seed) { Generator().seed(seed); }

float EffectRandom::Range(float min, float max) {
    double u = static_cast<double>(Generator()()) / static_cast<double>(std::mt19937::max()); // [0, 1]
    return static_cast<float>(min + (static_cast<double>(max) - min) * u);
}

int EffectRandom::Range(int min, int max) {
    if (max <= min) return min;
    // The distribution includes both its ends, hence the - 1: Range(0, 3) gives 0, 1 or 2.
    std::uniform_int_distribution<int64_t> d(min, static_cast<int64_t>(max) - 1);
    return static_cast<int>(d(Generator()));
}

} // namespace engine
