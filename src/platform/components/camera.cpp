#include "platform/components/camera.hpp"

#include "platform/core/engine.hpp"

#include <cmath>

namespace gv {

Camera* Camera::main() {
    if (!Engine::exists()) return nullptr;
    Scene* s = Engine::current().scene();
    if (!s) return nullptr;
    for (GameObject* o : s->findWithTag("MainCamera"))
        if (auto* c = o->getComponent<Camera>(); c && c->enabled) return c;
    if (GameObject* o = s->find("Main Camera"))
        if (auto* c = o->getComponent<Camera>(); c && c->enabled) return c;
    return nullptr;
}

Vec2 Camera::viewSizePixels() const {
    const Vec2i v = Engine::current().viewSize();
    return {static_cast<float>(v.x), static_cast<float>(v.y)};
}

float Camera::aspect() const {
    const Vec2 v = viewSizePixels();
    return v.y > 0 ? v.x / v.y : 1.0f;
}

Mat4 Camera::viewMatrix() const {
    // Camera space: x right, y up, z forward (no scale).
    const Mat4 world = glm::translate(Mat4(1), transform().position()) * glm::mat4_cast(transform().rotation());
    return glm::inverse(world);
}

Vec3 Camera::screenToWorldPoint(const Vec3& screen) const {
    const Vec2 v = viewSizePixels();
    const float halfH = orthographicSize, halfW = orthographicSize * aspect();
    const float cx = (screen.x / v.x * 2 - 1) * halfW;
    const float cy = (screen.y / v.y * 2 - 1) * halfH;
    return transform().position() + transform().rotation() * Vec3(cx, cy, screen.z);
}

Ray Camera::screenPointToRay(const Vec3& screen) const {
    Ray r;
    r.origin = screenToWorldPoint({screen.x, screen.y, nearClip});
    r.direction = transform().forward();
    return r;
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
    const Vec3 local = Vec3(viewMatrix() * Vec4(world, 1));
    const Vec2 v = viewSizePixels();
    const float halfH = orthographicSize, halfW = orthographicSize * aspect();
    return {(local.x / halfW + 1) * 0.5f * v.x, (local.y / halfH + 1) * 0.5f * v.y, local.z};
}

void Camera::describe(Fields<Camera>& f) {
    f.add("orthographic", &Camera::orthographic)
        .add("orthographicSize", &Camera::orthographicSize)
        .add("nearClip", &Camera::nearClip)
        .add("farClip", &Camera::farClip)
        .add("backgroundColor", &Camera::backgroundColor);
}

void CameraFollower::awake() {
    targetPosition = transform().position();
    if (auto* c = gameObject().getComponent<Camera>()) targetZoom = c->orthographicSize;
}

void CameraFollower::snap() {
    if (followPosition) transform().setPosition(targetPosition);
    if (auto* c = gameObject().getComponent<Camera>(); c && followZoom) c->orthographicSize = targetZoom;
}

void CameraFollower::lateUpdate() {
    // Exponential ease: after smoothTime seconds about 95% of the way is covered.
    const float dt = Time::deltaTime();
    const float k = smoothTime > 0 ? 1.0f - std::exp(-3.0f * dt / smoothTime) : 1.0f;
    if (followPosition) {
        const Vec3 p = transform().position();
        transform().setPosition(p + (targetPosition - p) * k);
    }
    if (auto* c = gameObject().getComponent<Camera>(); c && followZoom)
        c->orthographicSize += (targetZoom - c->orthographicSize) * k;
}

void CameraFollower::describe(Fields<CameraFollower>& f) {
    f.add("targetPosition", &CameraFollower::targetPosition)
        .add("targetZoom", &CameraFollower::targetZoom)
        .add("smoothTime", &CameraFollower::smoothTime)
        .add("followPosition", &CameraFollower::followPosition)
        .add("followZoom", &CameraFollower::followZoom);
}

} // namespace gv
