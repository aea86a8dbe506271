#include "platform/ScrollViewEasing.h"

#include <algorithm>
#include <cmath>

namespace ScrollViewExt {

namespace {

constexpr float kPi = 3.14159265358979f;

float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// An "in" curve, and the "out" and "in-out" curves made from it.
float In(Ease family, float t) {
    switch (family) {
    case Ease::InBack: {
        constexpr float s = 1.70158f;
        return t * t * ((s + 1) * t - s);
    }
    case Ease::InBounce:
        return 1 - OutBounce(1 - t);
    case Ease::InCirc:
        return 1 - std::sqrt(std::max(0.0f, 1 - t * t));
    case Ease::InCubic:
        return t * t * t;
    case Ease::InElastic:
        if (t == 0 || t == 1) return t;
        return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * kPi / 3));
    case Ease::InExpo:
        return t == 0 ? 0 : std::pow(2.0f, 10 * t - 10);
    case Ease::InQuad:
        return t * t;
    case Ease::InQuart:
        return t * t * t * t;
    case Ease::InQuint:
        return t * t * t * t * t;
    case Ease::InSine:
        return 1 - std::cos(t * kPi / 2);
    default:
        return t;
    }
}

} // namespace

float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const int v = static_cast<int>(ease);
    if (v >= static_cast<int>(Ease::InBack) && v <= static_cast<int>(Ease::InSine)) return In(ease, t);
    if (v >= static_cast<int>(Ease::OutBack) && v <= static_cast<int>(Ease::OutSine)) {
        Ease in = static_cast<Ease>(v - 10);
        return 1 - In(in, 1 - t);
    }
    if (v >= static_cast<int>(Ease::InOutBack) && v <= static_cast<int>(Ease::InOutSine)) {
        Ease in = static_cast<Ease>(v - 20);
        return t < 0.5f ? In(in, 2 * t) / 2 : 1 - In(in, 2 - 2 * t) / 2;
    }
    return t;
}

} // namespace ScrollViewExt
