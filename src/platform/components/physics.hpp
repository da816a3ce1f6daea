#pragma once
// Physics on Bullet behind our own types. Transforms are the truth: static and kinematic bodies
// follow their objects; dynamic bodies (RigidBody, not kinematic) are moved by velocity and
// gravity in the fixed step and written back to their objects.
#include "platform/core/registry.hpp"

#include <optional>
#include <vector>

namespace gv {

class RigidBody;

class Collider : public Behaviour {
public:
    bool isTrigger = false;
    Vec3 center{0}; // local offset
    RigidBody* attachedRigidBody() const;
    void awake() override;
    void onDestroy() override;
    void onEnable() override;
    void onDisable() override;
    /// Opaque handle of the physics world.
    void* body = nullptr;

protected:
    friend class PhysicsWorld;
    virtual int shapeKind() const = 0;
};

/// A box of `size` (local units, scaled by the object's scale).
class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};
    static void describe(Fields<BoxCollider>& f);

protected:
    int shapeKind() const override { return 0; }
};

/// A sphere of `radius` (scaled by the largest scale component).
class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    static void describe(Fields<SphereCollider>& f);

protected:
    int shapeKind() const override { return 1; }
};

class RigidBody : public Behaviour {
public:
    Vec3 velocity{0};
    bool useGravity = true;
    bool isKinematic = false;
    float mass = 1;
    void addForce(const Vec3& impulse) { velocity += impulse / mass; }
    static void describe(Fields<RigidBody>& f);
};

struct RaycastHit {
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;
    GameObject& gameObject() const { return collider->gameObject(); }
};

struct Collision {
    GameObject* other = nullptr;
    Collider* otherCollider = nullptr;
    Vec3 point{0};
};

namespace Physics {
constexpr float kInfinity = 1e30f;
std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance = kInfinity);
std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance = kInfinity);
/// The current scene's gravity.
Vec3 gravity();
} // namespace Physics

} // namespace gv
