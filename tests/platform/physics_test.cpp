// The physics world: ray casts against boxes and spheres, rigid-body motion in the fixed step,
// and the contact and trigger reports. Every frame is one 0.02 s fixed step.
#include "platform/backend/physics_world.hpp"
#include "platform/components/camera.hpp"
#include "platform/components/physics.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_error.hpp"
#include "platform/core/log.hpp"
#include "support/ExpectNear.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace gv::test {
namespace {

constexpr float kEps = 1e-4f;

// Writes every contact report it gets as "<hook> <other object>" with the own object's position then.
struct ContactLog : Behaviour {
    struct Event {
        std::string what;
        Vec3 position;
        Vec3 point{0};
    };
    std::vector<Event> events;
    void note(const std::string& what, const Vec3& point = Vec3(0)) { events.push_back({what, transform().position(), point}); }
    void onTriggerEnter(Collider& c) override { note("triggerEnter " + c.gameObject().name); }
    void onTriggerExit(Collider& c) override { note("triggerExit " + c.gameObject().name); }
    void onCollisionEnter(const Collision& c) override {
        EXPECT_EQ(c.other, &c.otherCollider->gameObject());
        note("collisionEnter " + c.other->name, c.point);
    }
    void onCollisionExit(const Collision& c) override { note("collisionExit " + c.other->name, c.point); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : events) out.push_back(e.what);
        return out;
    }
};

class PhysicsTest : public ::testing::Test {
public: // the table-driven cases build through a reference to the fixture
    PhysicsTest() {
        engine.clock().setFixedFrameDuration(Clock::kFixedStep);
        engine.setSceneList({{"physics", [](Scene&) {}}});
        engine.loadScene(0);
    }

    Scene& scene() { return *engine.scene(); }
    PhysicsWorld& world() { return scene().physics(); }

    GameObject& box(const std::string& name, const Vec3& pos, const Vec3& size = Vec3(1), bool trigger = false) {
        GameObject& o = scene().createObject(name);
        o.transform().setPosition(pos);
        auto& c = o.addComponent<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        return o;
    }
    GameObject& sphere(const std::string& name, const Vec3& pos, float radius = 0.5f, bool trigger = false) {
        GameObject& o = scene().createObject(name);
        o.transform().setPosition(pos);
        auto& c = o.addComponent<SphereCollider>();
        c.radius = radius;
        c.isTrigger = trigger;
        return o;
    }
    // A sphere body moving at `velocity` without gravity.
    GameObject& mover(const std::string& name, const Vec3& pos, const Vec3& velocity, float radius = 0.5f) {
        GameObject& o = sphere(name, pos, radius);
        auto& rb = o.addComponent<RigidBody>();
        rb.useGravity = false;
        rb.velocity = velocity;
        return o;
    }

    Engine engine;
};

// ---------------------------------------------------------------- ray casts

TEST_F(PhysicsTest, RaysReportTheNearestHitAndEveryHitInDistanceOrder) {
    // Created far first, so the order must come from the distances.
    box("far", {15, 0, 0});
    box("near", {5, 0, 0});
    sphere("middle", {10, 0, 0}, 0.5f, /*trigger=*/true); // rays meet triggers too
    Ray ray{{0, 0, 0}, {2, 0, 0}};                       // not normalised: distances stay world units

    auto hit = world().raycast(ray, Physics::kInfinity);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject().name, "near");
    EXPECT_NEAR(hit->distance, 4.5f, kEps);
    expectNear(hit->point, {4.5f, 0, 0}, kEps);
    expectNear(hit->normal, {-1, 0, 0}, kEps);

    auto all = Physics::raycastAll(ray); // the current scene's world, no limit
    ASSERT_EQ(all.size(), 3u);
    std::vector<std::string> order;
    for (auto& h : all) order.push_back(h.gameObject().name);
    EXPECT_EQ(order, (std::vector<std::string>{"near", "middle", "far"}));
    EXPECT_NEAR(all[1].distance, 9.5f, kEps);
    expectNear(all[1].normal, {-1, 0, 0}, kEps);
    EXPECT_NEAR(all[2].distance, 14.5f, kEps);
    EXPECT_EQ(Physics::raycast(ray)->collider, hit->collider);
}

TEST_F(PhysicsTest, MaxDistanceLimitsWhatTheRayMeets) {
    box("a", {5, 0, 0});
    box("b", {10, 0, 0});
    box("c", {1e5f, 0, 0}); // far away, still within an unlimited ray
    const Ray ray{{0, 0, 0}, {1, 0, 0}};
    struct Case {
        float maxDistance;
        std::size_t hits;
    };
    for (auto [maxDistance, hits] : {Case{4.4f, 0}, Case{4.5f, 1}, Case{9.49f, 1}, Case{9.5f, 2}, Case{1000, 2},
                                     Case{Physics::kInfinity, 3}, Case{-1, 0}}) {
        SCOPED_TRACE(maxDistance);
        EXPECT_EQ(world().raycastAll(ray, maxDistance).size(), hits);
        EXPECT_EQ(world().raycast(ray, maxDistance).has_value(), hits > 0);
    }
}

TEST_F(PhysicsTest, RaysThatMeetNothing) {
    box("box", {5, 0, 0});
    sphere("ball", {0, 0, 5});
    box("around origin", {0, 0, 0}, Vec3(4)); // contains the origin: rays leave it, never enter
    for (Vec3 dir : {Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, 0, -1), Vec3(1, 0.2f, 0)}) {
        SCOPED_TRACE(dir.x + 10 * dir.y + 100 * dir.z);
        Ray ray{{0, 0, 0}, dir};
        EXPECT_FALSE(world().raycast(ray, Physics::kInfinity));
        EXPECT_TRUE(world().raycastAll(ray, Physics::kInfinity).empty());
    }
    EXPECT_THROW(world().raycast(Ray{{0, 0, 0}, {0, 0, 0}}, 10), GameError);
    EXPECT_THROW(world().raycastAll(Ray{{0, NAN, 0}, {1, 0, 0}}, 10), GameError);
}

TEST_F(PhysicsTest, InactiveObjectsAndDisabledCollidersAreNotHit) {
    GameObject& parent = scene().createObject("parent");
    GameObject& child = box("child", {5, 0, 0});
    child.transform().setParent(&parent.transform());
    GameObject& other = box("other", {8, 0, 0});
    const Ray ray{{0, 0, 0}, {1, 0, 0}};
    auto first = [&] {
        auto h = world().raycast(ray, Physics::kInfinity);
        return h ? h->gameObject().name : std::string("-");
    };
    EXPECT_EQ(first(), "child");
    parent.setActive(false); // inactive in the hierarchy
    EXPECT_EQ(first(), "other");
    other.getComponent<BoxCollider>()->enabled = false;
    EXPECT_EQ(first(), "-");
    parent.setActive(true);
    EXPECT_EQ(first(), "child");
    EXPECT_EQ(world().raycastAll(ray, Physics::kInfinity).size(), 1u);
}

TEST_F(PhysicsTest, ScaledRotatedAndOffsetShapesAreHitWhereTheyAre) {
    struct Case {
        const char* name;
        std::function<void(PhysicsTest&)> build; // builds one object named "target"
        Ray ray;
        float distance;
        std::function<Vec3()> normal;
    };
    const float cos30 = std::cos(30 * kDegToRad);
    std::vector<Case> cases = {
        {"box scaled along x",
         [](PhysicsTest& t) {
             t.box("target", {0, 0, 10}, {2, 2, 2}).transform().setLocalScale({3, 1, 1});
         },
         Ray{{-10, 0, 10}, {1, 0, 0}}, 7, [] { return Vec3(-1, 0, 0); }},
        {"negative scale mirrors but keeps the size",
         [](PhysicsTest& t) {
             t.box("target", {0, 0, 10}, {2, 2, 2}).transform().setLocalScale({1, -2, 1});
         },
         Ray{{0, 10, 10}, {0, -1, 0}}, 8, [] { return Vec3(0, 1, 0); }},
        {"box turned 30 degrees about y",
         [](PhysicsTest& t) { t.box("target", {0, 0, 10}, {2, 2, 2}).transform().setEulerAngles({0, 30, 0}); },
         Ray{{0, 0, 0}, {0, 0, 1}}, 10 - 1 / cos30,
         [&t = *this] { return t.scene().find("target")->transform().rotation() * Vec3(0, 0, -1); }},
        {"child of a scaled parent with a centre offset",
         [](PhysicsTest& t) {
             GameObject& p = t.scene().createObject("parent");
             p.transform().setLocalScale(Vec3(2));
             GameObject& c = t.box("target", {0, 0, 0});
             c.transform().setParent(&p.transform(), false);
             c.transform().setLocalPosition({0, 0, 5});
             c.getComponent<BoxCollider>()->center = {0, 0, 1}; // centre at z = 2 * (5 + 1) = 12, half size 1
         },
         Ray{{0, 0, 0}, {0, 0, 1}}, 11, [] { return Vec3(0, 0, -1); }},
        {"sphere takes the largest scale",
         [](PhysicsTest& t) { t.sphere("target", {0, 0, 10}, 0.5f).transform().setLocalScale({1, 3, 2}); },
         Ray{{0, 0, 0}, {0, 0, 1}}, 8.5f, [] { return Vec3(0, 0, -1); }},
        {"sphere hit off its centre",
         [](PhysicsTest& t) { t.sphere("target", {0, 0, 10}, 2); }, Ray{{0, 1, 0}, {0, 0, 1}},
         10 - std::sqrt(3.0f), [] { return glm::normalize(Vec3(0, 1, -std::sqrt(3.0f))); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& o : scene().objects()) o->setActive(false); // earlier cases stay out of the way
        c.build(*this);
        auto hit = world().raycast(c.ray, Physics::kInfinity);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->gameObject().name, "target");
        EXPECT_NEAR(hit->distance, c.distance, kEps);
        expectNear(hit->point, c.ray.origin + glm::normalize(c.ray.direction) * c.distance, kEps);
        expectNear(hit->normal, c.normal(), kEps);
        scene().find("target")->name = "done";
    }
}

TEST_F(PhysicsTest, ARayFromTheCameraThroughAPixelFindsTheGroundPointBehindAUnit) {
    GameObject& cam = scene().createObject("Main Camera");
    cam.transform().setPosition({0, 0, -10});
    auto& camera = cam.addComponent<Camera>(); // looks along +z; its rays start on the near plane
    box("Ground", {0, 0, 5}, {100, 100, 1});
    box("c0", {2, 1, 0}, {1.1f, 1, 0.1f});
    Vec3 pixel = camera.worldToScreenPoint({2.3f, 1.2f, 0});
    auto all = Physics::raycastAll(camera.screenPointToRay(pixel));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].gameObject().name, "c0");
    expectNear(all[0].point, {2.3f, 1.2f, -0.05f}, 1e-3f);
    EXPECT_EQ(all[1].gameObject().name, "Ground");
    expectNear(all[1].point, {2.3f, 1.2f, 4.5f}, 1e-3f);
    // Beside the unit only the ground is met.
    auto hit = Physics::raycast(camera.screenPointToRay(camera.worldToScreenPoint({-3, -2, 0})));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject().name, "Ground");
    expectNear(hit->point, {-3, -2, 4.5f}, 1e-3f);
}

// ---------------------------------------------------------------- rigid bodies

TEST_F(PhysicsTest, GravityAcceleratesABodyFromRestAndMovesItExactly) {
    GameObject& ball = sphere("ball", {0, 100, 0});
    auto& rb = ball.addComponent<RigidBody>();
    rb.velocity = {2, 0, 0};
    GameObject& bare = scene().createObject("no collider"); // a body without collider falls as well
    bare.addComponent<RigidBody>();
    engine.runFrames(50); // t = 1 s
    EXPECT_NEAR(rb.velocity.y, -9.81f, 1e-3f);
    EXPECT_NEAR(rb.velocity.x, 2, 1e-5f);
    expectNear(ball.transform().position(), {2, 100 - 9.81f / 2, 0}, 1e-3f);
    expectNear(bare.transform().position(), {0, -9.81f / 2, 0}, 1e-3f);
    // The collider moved with its object: a ray finds the ball where it now is.
    auto hit = world().raycast(Ray{{2, 0, 0}, {0, 1, 0}}, Physics::kInfinity);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 100 - 9.81f / 2 - 0.5f, 1e-3f);

    world().gravity = {0, 0, 1}; // the world's gravity, whatever it is
    rb.velocity = Vec3(0);
    Vec3 before = ball.transform().position();
    engine.runFrames(100);
    expectNear(ball.transform().position() - before, {0, 0, 2}, 1e-3f);
}

TEST_F(PhysicsTest, BodiesWithoutGravityKinematicOrDisabledKeepTheirCourse) {
    struct Case {
        const char* name;
        bool useGravity, kinematic, enabled;
        Vec3 velocity, displacementAfterOneSecond;
    };
    for (auto c : {Case{"no gravity at rest", false, false, true, {0, 0, 0}, {0, 0, 0}},
                   Case{"no gravity moving", false, false, true, {1, 2, 0}, {1, 2, 0}},
                   Case{"kinematic", true, true, true, {1, 0, 0}, {0, 0, 0}},
                   Case{"disabled", true, false, false, {1, 0, 0}, {0, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        GameObject& o = sphere(c.name, {0, 50, 0});
        auto& rb = o.addComponent<RigidBody>();
        rb.useGravity = c.useGravity;
        rb.isKinematic = c.kinematic;
        rb.enabled = c.enabled;
        rb.velocity = c.velocity;
        engine.runFrames(50);
        expectNear(o.transform().position(), Vec3(0, 50, 0) + c.displacementAfterOneSecond, 1e-4f);
        expectNear(rb.velocity, c.velocity, 1e-6f);
        o.setActive(false);
    }
}

// ---------------------------------------------------------------- contacts and triggers

TEST_F(PhysicsTest, ASpherePassingATriggerEntersOnceAndExitsOnce) {
    GameObject& zone = box("zone", {0, 0, 0}, {2, 2, 2}, /*trigger=*/true);
    auto& zoneLog = zone.addComponent<ContactLog>();
    GameObject& ball = mover("ball", {-3, 0, 0}, {5, 0, 0}); // 0.1 per step
    auto& ballLog = ball.addComponent<ContactLog>();
    engine.runFrames(80);
    EXPECT_EQ(ballLog.names(), (std::vector<std::string>{"triggerEnter zone", "triggerExit zone"}));
    EXPECT_EQ(zoneLog.names(), (std::vector<std::string>{"triggerEnter ball", "triggerExit ball"}));
    ASSERT_EQ(ballLog.events.size(), 2u);
    // Reported in the first step in which the shapes overlap, and in the first in which they don't.
    float enterX = ballLog.events[0].position.x, exitX = ballLog.events[1].position.x;
    EXPECT_GE(enterX + 0.5f, -1 - 1e-3f);
    EXPECT_LT(enterX - 0.1f + 0.5f, -1 + 1e-3f);
    EXPECT_GT(exitX - 0.5f, 1 - 1e-3f);
    EXPECT_LE(exitX - 0.1f - 0.5f, 1 + 1e-3f);
    EXPECT_NEAR(ball.transform().position().x, 5, 1e-3f); // a trigger does not hold anything up
}

TEST_F(PhysicsTest, BodiesPassingSolidCollidersReportEnterAndExitOnBothSides) {
    // Solid colliders do not hold bodies up: a falling box goes through the ground and through a
    // ball on it, reporting each contact once, and keeps falling freely.
    GameObject& ground = box("Ground", {0, -1, 0}, {20, 2, 20});
    auto& groundLog = ground.addComponent<ContactLog>();
    GameObject& ball = sphere("ball", {0, -3, 0}, 0.5f);
    auto& ballLog = ball.addComponent<ContactLog>();
    GameObject& crate = box("crate", {0, 2, 0}, {1, 1, 1});
    crate.transform().setEulerAngles({0, 45, 0}); // box against box, turned
    auto& rb = crate.addComponent<RigidBody>();
    auto& crateLog = crate.addComponent<ContactLog>();
    engine.runFrames(60);
    EXPECT_NEAR(crate.transform().position().y, 2 - 9.81f * 1.2f * 1.2f / 2, 1e-3f);
    EXPECT_NEAR(rb.velocity.y, -9.81f * 1.2f, 1e-3f);
    EXPECT_EQ(crateLog.names(), (std::vector<std::string>{"collisionEnter Ground", "collisionEnter ball",
                                                          "collisionExit Ground", "collisionExit ball"}));
    EXPECT_EQ(groundLog.names(), (std::vector<std::string>{"collisionEnter crate", "collisionExit crate"}));
    EXPECT_EQ(ballLog.names(), (std::vector<std::string>{"collisionEnter crate", "collisionExit crate"}));
    // Enter at the first step in which the crate's bottom is below the ground's top, with the
    // contact point between the two surfaces.
    float bottomAtEnter = crateLog.events[0].position.y - 0.5f;
    EXPECT_LE(bottomAtEnter, 0);
    EXPECT_GT(bottomAtEnter, -0.12f); // less than one step (at most 0.11 there) below
    EXPECT_NEAR(crateLog.events[0].point.y, 0, 0.2f);
    EXPECT_NEAR(groundLog.events[0].point.y, crateLog.events[0].point.y, 1e-5f);
}

TEST_F(PhysicsTest, ASideOnCollisionIsReportedWhenTheShapesFirstOverlap) {
    GameObject& wall = box("wall", {0, 0, 0}, {2, 2, 2});
    auto& wallLog = wall.addComponent<ContactLog>();
    GameObject& ball = mover("ball", {-3, 0, 0}, {5, 0, 0}); // 0.1 per step
    auto& ballLog = ball.addComponent<ContactLog>();
    auto& rb = *ball.getComponent<RigidBody>();
    engine.runFrames(20);
    ASSERT_EQ(ballLog.names(), std::vector<std::string>{"collisionEnter wall"});
    EXPECT_EQ(wallLog.names(), std::vector<std::string>{"collisionEnter ball"});
    float enterX = ballLog.events[0].position.x;
    EXPECT_GE(enterX + 0.5f, -1 - 1e-3f);
    EXPECT_LT(enterX - 0.1f + 0.5f, -1 + 1e-3f);
    EXPECT_NEAR(ballLog.events[0].point.x, -1, 0.06f);
    EXPECT_NEAR(rb.velocity.x, 5, 1e-6f); // no response

    rb.velocity = {-5, 0, 0}; // back out the way it came
    engine.runFrames(5);
    EXPECT_EQ(ballLog.names(), (std::vector<std::string>{"collisionEnter wall", "collisionExit wall"}));
    EXPECT_EQ(wallLog.names(), (std::vector<std::string>{"collisionEnter ball", "collisionExit ball"}));
}

TEST_F(PhysicsTest, CollidersOnChildrenOfABodyMoveWithItAndReportToItToo) {
    auto& zoneLog = box("zone", {3, 0, 0}, Vec3(2), /*trigger=*/true).addComponent<ContactLog>(); // x 2..4
    GameObject& plane = scene().createObject("plane");
    auto& rb = plane.addComponent<RigidBody>();
    rb.useGravity = false;
    rb.velocity = {5, 0, 0};
    auto& planeLog = plane.addComponent<ContactLog>();
    GameObject& wing = box("wing", {0, 0, 0}, {2, 0.2f, 2}); // x -1..1 around the plane
    wing.transform().setParent(&plane.transform());
    auto& wingLog = wing.addComponent<ContactLog>();
    GameObject& tail = sphere("tail", {-1.2f, 0, 0}, 0.5f); // overlaps the wing: same body, no report
    tail.transform().setParent(&plane.transform());
    auto& tailLog = tail.addComponent<ContactLog>();
    engine.runFrames(9); // the wing's front at 1.9
    EXPECT_TRUE(wingLog.events.empty());
    engine.runFrames(2);
    EXPECT_EQ(wingLog.names(), std::vector<std::string>{"triggerEnter zone"});
    EXPECT_EQ(planeLog.names(), std::vector<std::string>{"triggerEnter zone"});
    EXPECT_EQ(zoneLog.names(), std::vector<std::string>{"triggerEnter wing"});
    EXPECT_TRUE(tailLog.events.empty());
    expectNear(wing.transform().position(), {1.1f, 0, 0}, 1e-4f);
}

TEST_F(PhysicsTest, ContactsNeedARigidBodyOnOneSide) {
    auto& aLog = box("a", {0, 0, 0}, Vec3(2)).addComponent<ContactLog>();
    auto& bLog = box("b", {0.5f, 0, 0}, Vec3(2), /*trigger=*/true).addComponent<ContactLog>();
    engine.runFrames(3);
    EXPECT_TRUE(aLog.events.empty());
    EXPECT_TRUE(bLog.events.empty());

    // A kinematic body moved by game code (not by velocity) reports its contacts.
    GameObject& bomb = sphere("bomb", {0, 10, 0});
    bomb.addComponent<RigidBody>().isKinematic = true;
    auto& bombLog = bomb.addComponent<ContactLog>();
    engine.frame();
    EXPECT_TRUE(bombLog.events.empty());
    bomb.transform().setPosition({0, 1.2f, 0});
    engine.frame();
    EXPECT_EQ(bombLog.names(), (std::vector<std::string>{"collisionEnter a", "triggerEnter b"}));
    EXPECT_EQ(aLog.names(), std::vector<std::string>{"collisionEnter bomb"});
}

TEST_F(PhysicsTest, CollidersWithoutARigidBodyPiledInOnePlaceCostTheirNumberNotItsSquare) {
    // As the world map's units piled on one cell: every two overlap, no two can report a contact.
    constexpr std::size_t kPile = 10000;
    for (std::size_t i = 0; i < kPile; ++i) box("unit", {0, 0, 0});
    engine.frame();
    PhysicsWorld::Stats s = world().stats();
    EXPECT_EQ(s.colliders, kPile);
    EXPECT_EQ(s.pairs, 0u) << "no broadphase pair for colliders that can never report a contact";
    EXPECT_EQ(s.tested, 0u);

    // A body dropped into the pile meets each of them once, and keeps one contact with each.
    GameObject& shell = box("shell", {0, 0, 0});
    shell.addComponent<RigidBody>().useGravity = false;
    auto& log = shell.addComponent<ContactLog>();
    engine.frame();
    s = world().stats();
    EXPECT_EQ(s.pairs, 0u);
    EXPECT_EQ(s.tested, kPile);
    EXPECT_EQ(s.contacts, kPile);
    EXPECT_EQ(log.events.size(), kPile);
    engine.frame();
    EXPECT_EQ(world().stats().contacts, kPile);
    EXPECT_EQ(log.events.size(), kPile) << "a contact under way is not reported again";
}

TEST_F(PhysicsTest, SwitchingAColliderOffEndsItsContacts) {
    GameObject& zone = box("zone", {0, 0, 0}, Vec3(2), /*trigger=*/true);
    auto& zoneLog = zone.addComponent<ContactLog>();
    GameObject& ball = mover("ball", {0, 0, 0}, Vec3(0));
    auto& ballLog = ball.addComponent<ContactLog>();
    engine.frame();
    ASSERT_EQ(ballLog.names(), std::vector<std::string>{"triggerEnter zone"});

    zone.getComponent<BoxCollider>()->enabled = false; // the zone's object stays active
    engine.frame();
    EXPECT_EQ(ballLog.names(), (std::vector<std::string>{"triggerEnter zone", "triggerExit zone"}));
    EXPECT_EQ(zoneLog.names(), (std::vector<std::string>{"triggerEnter ball", "triggerExit ball"}));

    zone.getComponent<BoxCollider>()->enabled = true;
    engine.frame();
    ball.setActive(false); // the inactive side hears nothing, the other side gets its exit
    engine.frame();
    EXPECT_EQ(zoneLog.names(),
              (std::vector<std::string>{"triggerEnter ball", "triggerExit ball", "triggerEnter ball", "triggerExit ball"}));
    EXPECT_EQ(ballLog.events.size(), 3u);
}

TEST_F(PhysicsTest, TurningAColliderIntoATriggerEndsTheCollisionAndStartsATriggerContact) {
    GameObject& block = box("block", {0, 0, 0}, Vec3(2));
    auto& ballLog = mover("ball", {0.5f, 0, 0}, Vec3(0)).addComponent<ContactLog>();
    engine.frame();
    block.getComponent<BoxCollider>()->isTrigger = true;
    engine.runFrames(2);
    EXPECT_EQ(ballLog.names(), (std::vector<std::string>{"collisionEnter block", "collisionExit block", "triggerEnter block"}));
}

// A behaviour that throws from every trigger report.
struct Throwing : Behaviour {
    void onTriggerEnter(Collider&) override { throw GameError("boom"); }
};

TEST_F(PhysicsTest, AThrowingBehaviourDoesNotStopTheOthers) {
    LogCapture log;
    GameObject& zone = box("zone", {0, 0, 0}, Vec3(2), /*trigger=*/true);
    zone.addComponent<Throwing>();
    auto& zoneLog = zone.addComponent<ContactLog>();
    auto& ballLog = mover("ball", {0, 0, 0}, Vec3(0)).addComponent<ContactLog>();
    engine.frame();
    EXPECT_EQ(zoneLog.names(), std::vector<std::string>{"triggerEnter ball"});
    EXPECT_EQ(ballLog.names(), std::vector<std::string>{"triggerEnter zone"});
    // Written as every failing hook is: object, type and hook.
    EXPECT_TRUE(log.hasError("zone.Component.onTriggerEnter: boom")) << ::testing::PrintToString(log.errors());
}

// Takes the other collider out of the world from inside a report (defensive: the engine removes
// colliders at the end of the frame).
struct RemovesOther : Behaviour {
    void onTriggerEnter(Collider& other) override { other.gameObject().scene().physics().remove(other); }
};

TEST_F(PhysicsTest, CollidersRemovedOrDestroyedDuringContactsAreDroppedSafely) {
    GameObject& zone = box("zone", {0, 0, 0}, Vec3(4), /*trigger=*/true);
    zone.addComponent<RemovesOther>();
    auto& zoneLog = zone.addComponent<ContactLog>();
    GameObject& a = mover("a", {0, 0, 0}, Vec3(0));
    GameObject& b = mover("b", {1, 0, 0}, Vec3(0));
    auto& aLog = a.addComponent<ContactLog>();
    engine.frame();
    // The zone's report ran to its end; the removed side heard nothing.
    EXPECT_EQ(zoneLog.names(), (std::vector<std::string>{"triggerEnter a", "triggerEnter b"}));
    EXPECT_TRUE(aLog.events.empty());
    EXPECT_EQ(a.getComponent<SphereCollider>()->body, nullptr);
    EXPECT_EQ(b.getComponent<SphereCollider>()->body, nullptr);
    engine.runFrames(3); // no exits for colliders that are gone, and the rays no longer meet them
    EXPECT_EQ(zoneLog.events.size(), 2u);
    auto hits = world().raycastAll(Ray{{0, 10, 0}, {0, -1, 0}}, Physics::kInfinity);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].gameObject().name, "zone");

    // A destroyed object leaves the world at the end of the frame, without reports.
    zone.removeComponent(*zone.getComponent<RemovesOther>());
    GameObject& c = mover("c", {0, 0, 0}, Vec3(0));
    engine.frame();
    ASSERT_EQ(zoneLog.names().back(), "triggerEnter c");
    destroy(c);
    engine.runFrames(3);
    EXPECT_EQ(scene().findAny("c"), nullptr);
    EXPECT_EQ(zoneLog.names().back(), "triggerEnter c");
    EXPECT_EQ(world().raycastAll(Ray{{0, 10, 0}, {0, -1, 0}}, Physics::kInfinity).size(), 1u);
}

} // namespace
} // namespace gv::test
