#pragma once
// A scene's physics world on Bullet (backend/physics_world.cpp): the colliders of one scene, the
// fixed step that moves dynamic bodies and reports contacts, and ray casts.
#include "platform/components/physics.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace gv {

/// A scene's physics world.
class PhysicsWorld {
public:
    static std::unique_ptr<PhysicsWorld> create();
    virtual ~PhysicsWorld() = default;
    virtual void add(Collider& c) = 0;
    virtual void remove(Collider& c) = 0;
    /// One fixed step: sync bodies from transforms, integrate dynamic bodies, write them back,
    /// then report contact and trigger begins/ends to the behaviours of both objects.
    virtual void step(float dt) = 0;
    /// Nearest hit along the ray within maxDistance (infinite by default); triggers included.
    virtual std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance) = 0;
    /// Every hit, nearest first.
    virtual std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance) = 0;
    Vec3 gravity{0, -9.81f, 0};
};

} // namespace gv
