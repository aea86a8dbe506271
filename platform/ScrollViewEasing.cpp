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

constexpr float kBack = 1.70158f;

// An "in" curve; the "out" curves are made from it, and so are the "in-out" curves but those of
// the back and elastic families (InOut below).
float In(Ease family, float t) {
    switch (family) {
    case Ease::InBack:
        return t * t * ((kBack + 1) * t - kBack);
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

// The standard in-out curve of a family: the "in" curve on the first half and its mirror on the
// second, except for back and elastic, whose in-out forms are their own: the in-out back
// overshoots by 1.525 times the "in" overshoot, and the in-out elastic swings with a period of
// 0.45 instead of 0.3 (mirroring would give InOutBack(0.25) = -0.044 instead of -0.100).
float InOut(Ease family, float t) {
    switch (family) {
    case Ease::InBack: {
        constexpr float s = kBack * 1.525f;
        const float u = 2 * t;
        if (u < 1) return u * u * ((s + 1) * u - s) / 2;
        const float v = u - 2;
        return (v * v * ((s + 1) * v + s) + 2) / 2;
    }
    case Ease::InElastic: {
        if (t == 0 || t == 1) return t;
        constexpr float c = 2 * kPi / 4.5f;
        const float wave = std::sin((20 * t - 11.125f) * c);
        if (t < 0.5f) return -std::pow(2.0f, 20 * t - 10) * wave / 2;
        return std::pow(2.0f, -20 * t + 10) * wave / 2 + 1;
    }
    default:
        return t < 0.5f ? In(family, 2 * t) / 2 : 1 - In(family, 2 - 2 * t) / 2;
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
        return InOut(static_cast<Ease>(v - 20), t);
    }
    return t;
}

} // namespace ScrollViewExt
