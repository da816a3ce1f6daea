#pragma once
// A scene's physics world on Bullet (backend/physics_world.cpp): the colliders of one scene, the
// fixed step that moves dynamic bodies and finds where contacts begin and end, and ray casts. It
// calls no game code: the engine reports the contacts a step returns to the behaviours.
#include "platform/components/physics.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace gv {

/// A contact or trigger contact between two colliders that began or ended in a step.
struct ContactEvent {
    std::uint64_t first = 0, second = 0; // the two colliders (PhysicsWorld::collider)
    bool enter = true;                   // began (else ended)
    bool trigger = false;                // a trigger on either side (else two solid colliders)
    Vec3 point{0};                       // the deepest point of contact
};

/// A scene's physics world.
class PhysicsWorld {
public:
    static std::unique_ptr<PhysicsWorld> create();
    virtual ~PhysicsWorld() = default;
    virtual void add(Collider& c) = 0;
    virtual void remove(Collider& c) = 0;
    /// One fixed step: sync colliders from transforms, move `bodies` (the scene's rigid bodies, in
    /// scene order), write them back, and return the contacts that ended, then those that began.
    virtual std::vector<ContactEvent> step(float dt, const std::vector<RigidBody*>& bodies) = 0;
    /// The collider an event names; null once it has been removed or its object is gone.
    virtual Collider* collider(std::uint64_t id) const = 0;
    /// Nearest hit along the ray within maxDistance (infinite by default); triggers included.
    virtual std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance) = 0;
    /// Every hit, nearest first.
    virtual std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance) = 0;

    /// What the world holds and did in its last step.
    struct Stats {
        std::size_t colliders = 0; // registered colliders
        std::size_t pairs = 0;     // overlapping pairs the broadphase keeps
        std::size_t tested = 0;    // colliders met by the contact tests of the last step
        std::size_t contacts = 0;  // contacts under way
    };
    virtual Stats stats() const = 0;

    Vec3 gravity{0, -9.81f, 0};
};

} // namespace gv
