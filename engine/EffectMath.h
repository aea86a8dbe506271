// Vector and rotation helpers used by the effect components: dot and cross products, reflection,
// the axes of a rotation, Euler angles read back from a rotation, and the rotations that turn one
// direction into another or look along a direction.
//
// Euler angles follow the engine's order (Quaternion::Euler: z, then x, then y), in degrees in
// [0, 360). Read back from a quaternion they pass through float rounding, so a value within 1e-4
// degree of a whole degree is snapped to it: a rotation made as Euler(270, 0, 0) reads back as
// exactly 270, which is what scripts comparing angles expect.
#pragma once

#include "engine/Math.h"

namespace engine {

class EffectMath {
public:
    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // The unit vector along v; the zero vector for a (near) zero v.
    static Vector3 Normalized(Vector3 v);
    // d reflected about the plane with unit normal n: d - 2 (d . n) n.
    static Vector3 Reflect(Vector3 d, Vector3 n) { return d - n * (2.0f * Dot(d, n)); }

    static Vector3 Forward(Quaternion q) { return q.Rotate({0, 0, 1}); }
    static Vector3 Up(Quaternion q) { return q.Rotate({0, 1, 0}); }

    static Vector3 EulerAngles(Quaternion q);
    // The shortest rotation turning direction `from` into direction `to` (identity when either is
    // zero).
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    // The rotation whose forward axis points along `forward` and whose up axis leans to `up`;
    // identity for a zero `forward`.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = {0, 1, 0});
};

} // namespace engine
