#pragma once
// The orthographic camera and a follower that eases toward a target position and zoom.
#include "platform/core/registry.hpp"

namespace gv {

class Camera : public Behaviour {
public:
    bool orthographic = true;
    float orthographicSize = 5; // half the view height in world units
    float nearClip = -1000, farClip = 1000;
    Color backgroundColor{0.1f, 0.1f, 0.12f, 1};

    /// The scene's main camera: the first enabled camera, in scene order, on an active object
    /// tagged "MainCamera", else on one named "Main Camera"; null when there is none. It is looked
    /// for among the cameras alone, never by a walk over the scene's objects, so the answer follows
    /// every change (an object tagged, untagged, renamed, deactivated or removed, a camera turned
    /// off, a scene load) at a cost that does not grow with the scene.
    static Camera* main();

    Camera();
    ~Camera() override;

    float aspect() const; // view width / height
    Vec2 viewSizePixels() const;
    /// Ray from the near plane through the pixel (x, y), origin bottom-left; z is ignored.
    Ray screenPointToRay(const Vec3& screen) const;
    /// World point at the pixel; z is the distance from the camera plane.
    Vec3 screenToWorldPoint(const Vec3& screen) const;
    /// Pixel position of a world point (x, y in pixels from bottom-left; z the depth from the camera).
    Vec3 worldToScreenPoint(const Vec3& world) const;
    /// World -> view (camera local, y up, z forward) and view -> clip matrices.
    Mat4 viewMatrix() const;

    static void describe(Fields<Camera>& f);
};

/// Eases its object (a camera) toward `targetPosition` and the camera's size toward `targetZoom`.
class CameraFollower : public Behaviour {
public:
    Vec3 targetPosition{0};
    float targetZoom = 5;
    float smoothTime = 0.15f; // seconds to cover most of the way
    bool followPosition = true, followZoom = true;
    void snap();
    void lateUpdate() override;
    void awake() override;
    static void describe(Fields<CameraFollower>& f);
};

} // namespace gv
