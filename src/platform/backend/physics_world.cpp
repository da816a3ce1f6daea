// The scene's physics world on Bullet.
//
// Why a btCollisionWorld and not a btDiscreteDynamicsWorld: the game's transforms are the truth
// and the game needs no realistic response, only positions from velocity and gravity plus contact
// and trigger notifications. A dynamics world would own the bodies' motion (and fight every
// position the game writes); a collision world only answers "what overlaps what" and "what does
// this ray cross", with Bullet's broadphase (a dynamic AABB tree) and its narrowphase algorithms
// (box-box, sphere-box, sphere-sphere). The motion is ours and tiny:
//
//  * Before every step and every ray cast each collider's Bullet object is set from its scene
//    object's world transform: the centre is the local `center` carried through the object's
//    local-to-world matrix, the rotation is the object's world rotation, box half extents are
//    |size| / 2 * |lossy scale| and a sphere's radius is |radius| * the largest |scale| component.
//    A collider takes part only while it is enabled and its object is active in the hierarchy.
//  * A rigid body that is not kinematic moves with its velocity and, when useGravity is on, the
//    world's gravity, with the exact constant-acceleration update p += v dt + g dt^2 / 2,
//    v += g dt (so after time t from rest v = g t and the drop is g t^2 / 2, independent of the
//    step length). Its new position is written back to its object's transform.
//  * Response: none. Bodies pass through whatever they touch; only the contacts are reported.
//    The game's projectiles fly scripted arcs from muzzles that sit inside their own unit's
//    collider and decide their own landing (they stop themselves or are removed on a contact or
//    below a height), so pushing bodies out of colliders would bend those arcs and could hold a
//    shell above the height at which it reports its arrival. There is no continuous detection
//    either: a body that crosses a collider entirely within one step meets nothing.
//  * Contacts: after the motion, every collider that belongs to a rigid body (kinematic ones
//    included) is tested against the world; a pair counts while the two shapes overlap.
//    Pairs of two colliders without a rigid body report nothing, nor do colliders of one object
//    or of one body. The set is compared with the previous step's, and the step returns what
//    ended, then what began (ContactEvent: a trigger on either side makes it a trigger contact);
//    the engine reports them to the behaviours (Engine::reportContacts). A pair also ends when
//    one of its colliders is switched off or its object deactivated; a pair whose collider was
//    removed or destroyed ends without an event, because the collider no longer exists to be
//    named in it.
//  * No broadphase pairs: Bullet keeps a pair for every two colliders whose bounds overlap, but
//    only its own collision pass reads them, and this world never runs it (the contact tests
//    above ask the broadphase's trees directly). So the broadphase is told not to form any
//    (deferred collision, never collided): colliders piled in one place, such as the world map's
//    units on one cell, cost memory in their number, not in its square, and two colliders
//    without a rigid body, which can never report a contact, never meet at all. Each collider
//    keeps the other sides of its contacts, so taking one out costs its own contacts only.
//  * Ray casts: the broadphase finds the colliders whose bounds the ray crosses, and the hit on
//    each box or sphere is then computed exactly (Bullet's convex-cast ray test converges only to
//    about a millimetre, which the ground points of touches would inherit). Triggers are hit by
//    rays like solid colliders, since touches pick whatever is under them. A collider that
//    contains the ray's origin is not hit: the ray leaves it but never enters it.
#include "platform/backend/physics_world.hpp"

#include "platform/core/game_error.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gv {

namespace {

// Bullet works with finite segments; a ray "without limit" is cut to this length.
constexpr double kMaxRayLength = 1e6;
// Bullet's default collision margin, shrunk for small shapes (the margin is part of a box's size).
constexpr float kDefaultMargin = 0.04f;
// Shapes are never made thinner than this (flat boxes of zero depth stay hittable).
constexpr float kMinExtent = 1e-4f;

btVector3 toBt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Quat& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

std::string describeCollider(const Collider& c) {
    return c.typeName() + " on \"" + c.gameObject().name + "\"";
}

class BulletPhysicsWorld final : public PhysicsWorld {
public:
    BulletPhysicsWorld() : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &config_) {
        broadphase_.m_deferedcollide = true; // no pairs (see the top of the file)
    }

    ~BulletPhysicsWorld() override {
        for (auto& [id, e] : entries_) {
            if (e->inWorld) world_.removeCollisionObject(e->object.get());
            // Colliders that outlive their world (an object kept across a scene change) forget it.
            if (!e->alive.expired() && e->collider->body == e.get()) e->collider->body = nullptr;
        }
    }

    void add(Collider& c) override {
        if (c.body != nullptr) {
            if (find(c) != nullptr) return; // already ours
            // Registered with another world that still exists: the object changed scenes.
            static_cast<Entry*>(c.body)->owner->remove(c);
        }
        auto e = std::make_unique<Entry>();
        e->owner = this;
        e->id = nextId_++;
        e->collider = &c;
        e->alive = c.gameObject().lifeToken();
        if (auto* box = dynamic_cast<BoxCollider*>(&c)) e->box = box;
        else if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) e->sphere = sphere;
        else throw GameError("physics: unsupported collider type " + c.typeName());
        e->object = std::make_unique<btCollisionObject>();
        e->object->setUserPointer(e.get());
        e->object->setActivationState(DISABLE_DEACTIVATION);
        c.body = e.get();
        Entry& ref = *e;
        entries_.emplace(ref.id, std::move(e));
        sync(ref);
    }

    void remove(Collider& c) override {
        Entry* e = find(c);
        if (e == nullptr) return;
        drop(*e);
    }

    std::vector<ContactEvent> step(float dt, const std::vector<RigidBody*>& bodies) override {
        if (!(dt >= 0) || !std::isfinite(dt)) throw GameError("physics: step length must be a finite number >= 0");
        purgeDead();
        integrate(dt, bodies);
        syncAll();
        return updateContacts();
    }

    Collider* collider(std::uint64_t id) const override {
        Entry* e = byId(id);
        return e != nullptr ? e->collider : nullptr;
    }

    Stats stats() const override {
        return {entries_.size(), static_cast<std::size_t>(broadphase_.getOverlappingPairCache()->getNumOverlappingPairs()),
                tested_, contacts_.size()};
    }

    std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance) override {
        auto hits = cast(ray, maxDistance);
        if (hits.empty()) return std::nullopt;
        return hits.front();
    }

    std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance) override { return cast(ray, maxDistance); }

private:
    struct Entry {
        BulletPhysicsWorld* owner = nullptr;
        std::uint64_t id = 0;
        Collider* collider = nullptr;
        BoxCollider* box = nullptr;
        SphereCollider* sphere = nullptr;
        std::weak_ptr<void> alive; // the object's life token
        std::unique_ptr<btCollisionObject> object;
        std::unique_ptr<btConvexInternalShape> shape;
        // World-space shape, as last synced.
        Vec3 center{0};
        Quat rotation{1, 0, 0, 0};
        Vec3 halfExtents{-1};
        float radius = -1;
        RigidBody* rigidBody = nullptr;
        std::vector<std::uint64_t> partners; // the other sides of its contacts under way
        bool trigger = false;
        bool inWorld = false;
        bool reportedBadTransform = false;
    };

    using PairKey = std::pair<std::uint64_t, std::uint64_t>;
    struct Contact {
        bool trigger = false;
        Vec3 point{0};
    };

    static PairKey keyOf(std::uint64_t a, std::uint64_t b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }

    Entry* find(const Collider& c) const {
        auto* e = static_cast<Entry*>(c.body);
        return e != nullptr && e->owner == this ? e : nullptr;
    }

    Entry* byId(std::uint64_t id) const {
        auto it = entries_.find(id);
        if (it == entries_.end() || it->second->alive.expired()) return nullptr;
        return it->second.get();
    }

    void drop(Entry& e) {
        if (e.inWorld) world_.removeCollisionObject(e.object.get());
        for (std::uint64_t other : e.partners) {
            contacts_.erase(keyOf(e.id, other));
            if (auto it = entries_.find(other); it != entries_.end()) std::erase(it->second->partners, e.id);
        }
        if (!e.alive.expired() && e.collider->body == &e) e.collider->body = nullptr;
        entries_.erase(e.id);
    }

    // Entries whose object was freed without the collider being removed (defensive: the engine
    // removes colliders through onDestroy, but a dangling entry must never be dereferenced).
    void purgeDead() {
        std::vector<Entry*> dead;
        for (auto& [id, e] : entries_)
            if (e->alive.expired()) dead.push_back(e.get());
        for (Entry* e : dead) drop(*e);
    }

    void setInWorld(Entry& e, bool in) {
        if (in == e.inWorld) return;
        if (in) world_.addCollisionObject(e.object.get());
        else world_.removeCollisionObject(e.object.get());
        e.inWorld = in;
    }

    void sync(Entry& e) {
        Collider& c = *e.collider;
        if (!c.isActiveAndEnabled()) {
            setInWorld(e, false);
            return;
        }
        const Transform& t = c.gameObject().transform();
        Vec3 scale = glm::abs(t.lossyScale());
        Vec3 center = c.center;
        Vec3 worldCenter = Vec3(t.localToWorldMatrix() * Vec4(center, 1));
        Quat rotation = t.rotation();
        Vec3 half{0};
        float radius = 0;
        if (e.box != nullptr) half = glm::max(glm::abs(e.box->size) * 0.5f * scale, Vec3(kMinExtent));
        else radius = std::max(std::abs(e.sphere->radius) * std::max({scale.x, scale.y, scale.z}), kMinExtent);
        if (!finite(worldCenter) || !finite(rotation) || !finite(half) || !std::isfinite(radius)) {
            if (!e.reportedBadTransform)
                Log::error("physics: " + describeCollider(c) + " has a position, rotation or size that is not a number; it is left out");
            e.reportedBadTransform = true;
            setInWorld(e, false);
            return;
        }
        e.reportedBadTransform = false;
        if (e.box != nullptr && half != e.halfExtents) {
            auto shape = std::make_unique<btBoxShape>(toBt(half));
            // Bullet keeps the margin inside a box's extents; keep it small against small boxes.
            shape->setMargin(std::min(kDefaultMargin, 0.25f * std::min({half.x, half.y, half.z})));
            e.object->setCollisionShape(shape.get());
            e.shape = std::move(shape);
            e.halfExtents = half;
        } else if (e.sphere != nullptr && radius != e.radius) {
            e.shape = std::make_unique<btSphereShape>(radius);
            e.object->setCollisionShape(e.shape.get());
            e.radius = radius;
        }
        e.center = worldCenter;
        e.rotation = rotation;
        e.object->setWorldTransform(
            btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w), toBt(worldCenter)));
        e.rigidBody = c.attachedRigidBody();
        e.trigger = c.isTrigger;
        setInWorld(e, true);
        btVector3 lo, hi;
        e.shape->getAabb(e.object->getWorldTransform(), lo, hi);
        world_.getBroadphase()->setAabb(e.object->getBroadphaseHandle(), lo, hi, &dispatcher_);
    }

    void syncAll() {
        purgeDead();
        for (auto& [id, e] : entries_) sync(*e);
    }

    // The scene's rigid bodies in scene order, with or without colliders.
    void integrate(float dt, const std::vector<RigidBody*>& bodies) {
        for (RigidBody* rb : bodies) {
            if (rb->isKinematic || !rb->isActiveAndEnabled()) continue;
            Vec3 a = rb->useGravity ? gravity : Vec3(0);
            Transform& t = rb->transform();
            Vec3 v = rb->velocity;
            if (v == Vec3(0) && a == Vec3(0)) continue;
            t.setPosition(t.position() + v * dt + 0.5f * a * (dt * dt));
            rb->velocity = v + a * dt;
        }
    }

    // Collects, per other collider, the deepest point of contact with one collider (the midpoint
    // of the two surface points).
    struct DeepestPoints : btCollisionWorld::ContactResultCallback {
        const btCollisionObject* self = nullptr;
        struct Point {
            float distance;
            Vec3 point;
        };
        std::map<Entry*, Point> byOther;

        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper* w1, int, int) override {
            const btCollisionObject* o0 = w0->getCollisionObject();
            const btCollisionObject* o1 = w1->getCollisionObject();
            const btCollisionObject* other = o0 == self ? o1 : o0;
            auto* e = static_cast<Entry*>(other->getUserPointer());
            if (e == nullptr) return 0;
            float d = cp.getDistance();
            Vec3 p = (fromBt(cp.m_positionWorldOnA) + fromBt(cp.m_positionWorldOnB)) * 0.5f;
            auto it = byOther.find(e);
            if (it == byOther.end() || d < it->second.distance) byOther[e] = Point{d, p};
            return 0;
        }
    };

    DeepestPoints touching(Entry& e) {
        DeepestPoints cb;
        cb.self = e.object.get();
        world_.contactTest(e.object.get(), cb);
        return cb;
    }

    std::vector<ContactEvent> updateContacts() {
        std::map<PairKey, Contact> now;
        tested_ = 0;
        for (auto& [id, e] : entries_) {
            if (!e->inWorld || e->rigidBody == nullptr) continue;
            DeepestPoints cb = touching(*e);
            tested_ += cb.byOther.size();
            for (auto& [other, pt] : cb.byOther) {
                if (pt.distance > 0 || !other->inWorld) continue;
                if (&other->collider->gameObject() == &e->collider->gameObject()) continue;
                if (other->rigidBody == e->rigidBody) continue;
                PairKey key = keyOf(e->id, other->id);
                if (!now.count(key)) now[key] = Contact{e->trigger || other->trigger, pt.point};
            }
        }
        std::vector<ContactEvent> events;
        const auto note = [&events](const PairKey& key, bool enter, const Contact& c) {
            events.push_back({key.first, key.second, enter, c.trigger, c.point});
        };
        for (auto& [key, was] : contacts_) {
            auto it = now.find(key);
            if (it == now.end() || it->second.trigger != was.trigger) note(key, false, was);
        }
        for (auto& [key, is] : now) {
            auto it = contacts_.find(key);
            if (it == contacts_.end() || it->second.trigger != is.trigger) note(key, true, is);
        }
        contacts_ = std::move(now);
        for (auto& [id, e] : entries_) e->partners.clear();
        for (auto& [key, c] : contacts_) {
            entries_.at(key.first)->partners.push_back(key.second);
            entries_.at(key.second)->partners.push_back(key.first);
        }
        return events;
    }

    // Exact entry point of a ray on a box or sphere; nothing when the origin is inside the shape.
    static std::optional<std::pair<double, glm::dvec3>> intersect(const Entry& e, const glm::dvec3& o, const glm::dvec3& d) {
        glm::dvec3 c(e.center);
        if (e.box != nullptr) {
            glm::dquat q(e.rotation);
            glm::dquat inv = glm::conjugate(q);
            glm::dvec3 lo = inv * (o - c), ld = inv * d, h(e.halfExtents);
            double tEnter = -1e300, tExit = 1e300;
            int axis = -1;
            double sign = 0;
            for (int i = 0; i < 3; ++i) {
                if (std::abs(ld[i]) < 1e-15) {
                    if (std::abs(lo[i]) > h[i]) return std::nullopt;
                    continue;
                }
                double t1 = (-h[i] - lo[i]) / ld[i], t2 = (h[i] - lo[i]) / ld[i];
                double s = -1; // entering through the -h face when moving toward +
                if (t1 > t2) std::swap(t1, t2), s = 1;
                if (t1 > tEnter) tEnter = t1, axis = i, sign = s;
                tExit = std::min(tExit, t2);
            }
            if (axis < 0 || tEnter > tExit || tEnter < 0) return std::nullopt;
            glm::dvec3 n(0);
            n[axis] = sign;
            return std::pair{tEnter, q * n};
        }
        double r = e.radius;
        glm::dvec3 oc = o - c;
        double b = glm::dot(oc, d), cc = glm::dot(oc, oc) - r * r;
        if (cc < 0) return std::nullopt; // inside
        double disc = b * b - cc;
        if (b > 0 || disc < 0) return std::nullopt;
        double t = -b - std::sqrt(disc);
        return std::pair{t, glm::normalize(o + d * t - c)};
    }

    struct Candidates : btBroadphaseRayCallback {
        std::vector<Entry*> found;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
            if (auto* e = static_cast<Entry*>(obj->getUserPointer())) found.push_back(e);
            return true;
        }
    };

    std::vector<RaycastHit> cast(const Ray& ray, float maxDistance) {
        if (!finite(ray.origin) || !finite(ray.direction))
            throw GameError("physics: ray cast with a position or direction that is not a number");
        double len = glm::length(glm::dvec3(ray.direction));
        if (!(len > 0)) throw GameError("physics: ray cast with a zero direction");
        if (std::isnan(maxDistance) || maxDistance < 0) return {};
        syncAll();
        glm::dvec3 o(ray.origin), d = glm::dvec3(ray.direction) / len;
        double reach = std::min<double>(maxDistance, kMaxRayLength);
        // The broadphase only narrows the search; it gets a little more than the reach so that a
        // hit exactly at maxDistance is not lost to rounding in its bounds test.
        glm::dvec3 to = o + d * (reach + 0.01);

        Candidates cb;
        btVector3 from(float(o.x), float(o.y), float(o.z)), end(float(to.x), float(to.y), float(to.z));
        btVector3 dir = toBt(Vec3(d));
        for (int i = 0; i < 3; ++i) {
            cb.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
        }
        cb.m_lambda_max = dir.dot(end - from);
        broadphase_.rayTest(from, end, cb);

        std::vector<std::pair<std::uint64_t, RaycastHit>> hits;
        for (Entry* e : cb.found) {
            if (!e->inWorld) continue;
            auto hit = intersect(*e, o, d);
            if (!hit || hit->first > reach) continue;
            RaycastHit h;
            h.distance = static_cast<float>(hit->first);
            h.point = Vec3(o + d * hit->first);
            h.normal = Vec3(hit->second);
            h.collider = e->collider;
            hits.emplace_back(e->id, h);
        }
        std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
            return a.second.distance != b.second.distance ? a.second.distance < b.second.distance : a.first < b.first;
        });
        std::vector<RaycastHit> out;
        out.reserve(hits.size());
        for (auto& [id, h] : hits) out.push_back(h);
        return out;
    }

    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btCollisionWorld world_;
    std::map<std::uint64_t, std::unique_ptr<Entry>> entries_;
    std::map<PairKey, Contact> contacts_;
    std::uint64_t nextId_ = 1;
    std::size_t tested_ = 0;
};

} // namespace

std::unique_ptr<PhysicsWorld> PhysicsWorld::create() { return std::make_unique<BulletPhysicsWorld>(); }

} // namespace gv
