// A keyframe curve: keys of (time, value, in tangent, out tangent), evaluated as cubic Hermite
// segments between neighbouring keys and held constant before the first and after the last key.
#pragma once

#include <vector>

namespace engine {

struct Keyframe {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    const std::vector<Keyframe>& Keys() const { return keys_; }
    void AddKey(Keyframe key);
    float Evaluate(float time) const;

private:
    std::vector<Keyframe> keys_; // ordered by time
};

} // namespace engine
