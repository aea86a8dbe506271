/*
 * Rotation and direction maths on plain values, with no shared state. Directions are brought to
 * unit length first, and near-zero ones fall back to the zero vector or the identity instead of
 * being divided by a tiny length. LookRotation builds three perpendicular axes and converts that
 * matrix to a quaternion, but hands over to FromToRotation when the up hint gives no side axis.
 */
#include "engine/EffectMath.h"

#include <cmath>

namespace engine {

namespace {

constexpr double kRad2Deg = 57.295779513082320876798154814105;

// Wraps into [0, 360): -90 becomes 270. A value of 359.99995 snaps to 360 and then becomes 0, so
// the last subtraction has to follow the snapping.
float Degrees(double radians) {
    double d = std::fmod(radians * kRad2Deg, 360.0);
    if (d < 0) d += 360.0;
    double whole = std::round(d);
    if (std::fabs(d - whole) < 1e-4) d = whole;
    if (d >= 360.0) d -= 360.0;
    return static_cast<float>(d);
}

Quaternion Normalize(Quaternion q) {
    float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (n < 1e-12f) return Quaternion::Identity();
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

} // namespace

Vector3 EffectMath::Normalized(Vector3 v) {
    float m = v.Magnitude();
    if (m < 1e-5f) return Vector3::Zero();
    return v / m;
}

Vector3 EffectMath::EulerAngles(Quaternion q) {
    double x = q.x, y = q.y, z = q.z, w = q.w;
    // Minus the sine of the x angle, which is why values near -1 and 1 are handled apart below.
    double m12 = 2 * (y * z - w * x);
    double m02 = 2 * (x * z + w * y), m22 = 1 - 2 * (x * x + y * y);
    double m10 = 2 * (x * y + w * z), m11 = 1 - 2 * (x * x + z * z);
    double m00 = 1 - 2 * (y * y + z * z), m20 = 2 * (x * z - w * y);
    if (m12 <= -1.0 + 5e-7) { // x at +90 or -90: z and y turn about the same axis, so z folds into y
        return {Degrees(std::acos(0.0)), Degrees(std::atan2(-m20, m00)), 0.0f};
    }
    if (m12 >= 1.0 - 5e-7) {
        return {Degrees(-std::acos(0.0)), Degrees(std::atan2(-m20, m00)), 0.0f};
    }
    return {Degrees(std::asin(-m12)), Degrees(std::atan2(m02, m22)), Degrees(std::atan2(m10, m11))};
}

Quaternion EffectMath::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 f = Normalized(from), t = Normalized(to);
    if (f == Vector3::Zero() || t == Vector3::Zero()) return Quaternion::Identity();
    float d = Dot(f, t);
    if (d > 1.0f - 1e-6f) return Quaternion::Identity();
    if (d < -1.0f + 1e-6f) { // opposite: half a turn about any axis square to `from`
        Vector3 axis = Cross({1, 0, 0}, f);
        // With `from` along x the first cross product vanishes, so y serves instead.
        if (axis.Magnitude() < 1e-3f) axis = Cross({0, 1, 0}, f);
        axis = Normalized(axis);
        return {axis.x, axis.y, axis.z, 0};
    }
    Vector3 c = Cross(f, t);
    // The cross product with 1 + d is the wanted quaternion times a positive factor, so
    // normalizing finishes it. For a quarter turn w is 1 before and about 0.7071 after.
    return Normalize({c.x, c.y, c.z, 1.0f + d});
}

Quaternion EffectMath::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = Normalized(forward);
    if (f == Vector3::Zero()) return Quaternion::Identity();
    Vector3 r = Normalized(Cross(up, f));
    if (r == Vector3::Zero()) return FromToRotation({0, 0, 1}, f); // forward along up
    Vector3 u = Cross(f, r);
    // Columns r, u, f of the rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // Each branch divides by four times a component that is well away from zero: w for a positive
    // trace, otherwise the one with the largest diagonal entry. With no rotation the trace is 3, s
    // is 4 and w is 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return Normalize(q);
}

} // namespace engine
