// The easing curves of the scroll-view extension's animated scrolls: the standard curves, each
// mapping progress 0..1 to 0..1.
#pragma once

namespace ScrollViewExt {

enum class Ease : int {
    Linear = 0,
    InBack,
    InBounce,
    InCirc,
    InCubic,
    InElastic,
    InExpo,
    InQuad,
    InQuart,
    InQuint,
    InSine,
    OutBack,
    OutBounce,
    OutCirc,
    OutCubic,
    OutElastic,
    OutExpo,
    OutQuad,
    OutQuart,
    OutQuint,
    OutSine,
    InOutBack,
    InOutBounce,
    InOutCirc,
    InOutCubic,
    InOutElastic,
    InOutExpo,
    InOutQuad,
    InOutQuart,
    InOutQuint,
    InOutSine,
};

// The curve of `ease` at progress `t` (clamped to 0..1); an unknown value eases linearly.
float Evaluate(Ease ease, float t);

} // namespace ScrollViewExt
