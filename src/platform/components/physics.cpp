// Collider and rigid-body components, their content fields, and the ray-cast conveniences that
// act on the current scene. The world itself lives in physics_world.cpp.
#include "platform/components/physics.hpp"

#include "platform/backend/physics_world.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_error.hpp"

#include <cmath>

namespace gv {

RigidBody* Collider::attachedRigidBody() const {
    // A collider belongs to the nearest rigid body on its object or above it, so colliders on
    // the children of a moving body are part of that body.
    for (const Transform* t = &transform(); t != nullptr; t = t->parent())
        if (auto* rb = t->gameObject().getComponent<RigidBody>()) return rb;
    return nullptr;
}

void Collider::awake() { gameObject().scene().physics().add(*this); }

void Collider::onDestroy() {
    // The world clears `body` when it goes first (scene teardown), so there is nothing to undo.
    if (body != nullptr) gameObject().scene().physics().remove(*this);
}

// Whether a collider takes part is read from isActiveAndEnabled() each time the world syncs
// (before every fixed step and every ray cast), so switching it on or off needs no work here.
void Collider::onEnable() {}
void Collider::onDisable() {}

void BoxCollider::describe(Fields<BoxCollider>& f) {
    f.add("isTrigger", &BoxCollider::isTrigger).add("center", &BoxCollider::center).add("size", &BoxCollider::size);
}

void SphereCollider::describe(Fields<SphereCollider>& f) {
    f.add("isTrigger", &SphereCollider::isTrigger)
        .add("center", &SphereCollider::center)
        .add("radius", &SphereCollider::radius);
}

void RigidBody::describe(Fields<RigidBody>& f) {
    f.add("velocity", &RigidBody::velocity)
        .add("useGravity", &RigidBody::useGravity)
        .add("isKinematic", &RigidBody::isKinematic)
        .add("mass", std::function<void(RigidBody&, const json&, LoadContext&)>(
                         [](RigidBody& rb, const json& j, LoadContext& ctx) {
                             float m = 0;
                             fromJson(j, m, ctx);
                             // addForce divides by the mass.
                             if (!(m > 0) || !std::isfinite(m))
                                 throw GameError("RigidBody.mass must be a positive number, got " + j.dump());
                             rb.mass = m;
                         }));
}

namespace {
PhysicsWorld& currentWorld(const char* what) {
    if (!Engine::exists() || Engine::current().scene() == nullptr)
        throw GameError(std::string(what) + ": no scene is loaded");
    return Engine::current().scene()->physics();
}
} // namespace

namespace Physics {
std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance) {
    return currentWorld("Physics::raycast").raycast(ray, maxDistance);
}
std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance) {
    return currentWorld("Physics::raycastAll").raycastAll(ray, maxDistance);
}
Vec3 gravity() { return currentWorld("Physics::gravity").gravity; }
} // namespace Physics

} // namespace gv
