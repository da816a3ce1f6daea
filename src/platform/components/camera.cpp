#include "platform/components/camera.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/live_list.hpp"

#include <cmath>

namespace gv {

namespace {
// Every camera component that exists. Scenes hold a camera or two, and every popup asks for the
// main camera each frame: looking among these instead of among all the scene's objects keeps that
// question cheap however many objects a flood of effects makes.
LiveList<Camera>& cameras() {
    // Never destroyed: an engine torn down at exit may still remove its own from it.
    static auto* list = new LiveList<Camera>;
    return *list;
}
} // namespace

Camera::Camera() { cameras().add(this); }
Camera::~Camera() { cameras().remove(this); }

Camera* Camera::main() {
    if (!Engine::exists()) return nullptr;
    Scene* s = Engine::current().scene();
    if (!s) return nullptr;
    Camera* tagged = nullptr;
    Camera* named = nullptr;
    cameras().forEach([&](Camera* c) {
        if (!c->attached() || !c->enabled) return;
        const GameObject& o = c->gameObject();
        if (&o.scene() != s || !o.activeInHierarchy()) return;
        if (o.tag == "MainCamera" && (!tagged || Scene::inOrder(o, tagged->gameObject()))) tagged = c;
        if (o.name == "Main Camera" && (!named || Scene::inOrder(o, named->gameObject()))) named = c;
    });
    return tagged ? tagged : named;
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
