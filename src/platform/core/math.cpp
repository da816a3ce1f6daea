#include "platform/core/math.hpp"

#include <algorithm>

namespace gv {

Quat angleAxis(float degrees, const Vec3& axis) { return glm::angleAxis(degrees * kDegToRad, glm::normalize(axis)); }

Quat eulerToQuat(const Vec3& d) {
    // glm's rotation matrices act on column vectors with the usual right-hand formulas; on our
    // left-handed coordinates the same matrices give the wanted sense (+90 about x: +z -> -y).
    // The turn is y, then x, then z (qy * qx * qz); a turn by 0 is the identity and is left out.
    Quat q(1, 0, 0, 0);
    if (d.y != 0) q = glm::angleAxis(d.y * kDegToRad, Vec3(0, 1, 0));
    if (d.x != 0) q = q * glm::angleAxis(d.x * kDegToRad, Vec3(1, 0, 0));
    if (d.z != 0) q = q * glm::angleAxis(d.z * kDegToRad, Vec3(0, 0, 1));
    return glm::normalize(q);
}

float wrapDegrees(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r <= -180.0f) r += 360.0f;
    if (r > 180.0f) r -= 360.0f;
    return r;
}

Vec3 quatToEuler(const Quat& qIn) {
    // R = Ry * Rx * Rz. Entries (row, col): m[col][row] in glm.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    auto at = [&](int row, int col) { return m[col][row]; };
    // For R = Ry Rx Rz: R(1,2) = -sin(x); R(0,2) = cos(x) sin(y); R(2,2) = cos(x) cos(y);
    // R(1,0) = cos(x) sin(z); R(1,1) = cos(x) cos(z).
    const float sx = std::clamp(-at(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(at(0, 2), at(2, 2));
        z = std::atan2(at(1, 0), at(1, 1));
    } else {
        // Gimbal lock: fold z into y.
        z = 0;
        y = std::atan2(-at(2, 0), at(0, 0));
    }
    return {wrapDegrees(x * kRadToDeg), wrapDegrees(y * kRadToDeg), wrapDegrees(z * kRadToDeg)};
}

Quat lookRotation(const Vec3& forwardIn, const Vec3& upIn) {
    const float len = glm::length(forwardIn);
    if (len < 1e-7f) return Quat(1, 0, 0, 0);
    const Vec3 f = forwardIn / len;
    Vec3 r = glm::cross(upIn, f);
    if (glm::length(r) < 1e-6f) {
        // Up parallel to forward: pick any perpendicular right axis.
        r = glm::cross(std::abs(f.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), f);
    }
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m;
    m[0] = r; // local +x
    m[1] = u; // local +y
    m[2] = f; // local +z
    return glm::normalize(glm::quat_cast(m));
}

Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
    const Vec3 d = target - current;
    const float dist = glm::length(d);
    if (dist <= maxDelta || dist == 0.0f) return target;
    return current + d / dist * maxDelta;
}

float angleBetween(const Quat& a, const Quat& b) {
    const float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    return 2.0f * std::acos(d) * kRadToDeg;
}

Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    const float angle = angleBetween(from, to);
    if (angle <= maxDegrees || angle == 0.0f) return to;
    return glm::normalize(glm::slerp(from, to, maxDegrees / angle));
}

} // namespace gv
