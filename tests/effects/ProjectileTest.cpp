// The ballistic shell: the launch velocity at a fixed elevation, targets placed with G, the reset
// with R, and the nose following the velocity in flight.
#include "effects/LifetimeFixture.hpp"
#include "effects/Projectile.hpp"

#include "platform/backend/physics_world.hpp"
#include "platform/components/physics.hpp"
#include "platform/core/random.hpp"
#include "support/ExpectNear.hpp"

#include <cmath>

using namespace gv;
using gv::test::EffectScene;
using gv::test::expectNear;
using json = nlohmann::json;

namespace {

class Ballistic : public EffectScene {
protected:
    Ballistic() : EffectScene(0.02) {
        marker = &scene().createObject("Target");
        marker->transform().setEulerAngles({0, 30, 0});
    }
    // A shell from content, as its template makes it.
    GameObject& shell(const Vec3& at, const Vec3& euler = {0, 0, 0}, json extra = json::object()) {
        json p = {{"type", "Projectile"}, {"TargetObjectTF", "Target"}, {"LaunchAngle", 45}, {"TargetRadius", 20},
                  {"TargetHeightOffsetFromGround", 2}};
        p.update(extra);
        return build({{"name", "Shell"}, {"position", {at.x, at.y, at.z}}, {"rotation", {euler.x, euler.y, euler.z}},
                      {"components", {{{"type", "RigidBody"}}, {{"type", "SphereCollider"}, {"radius", 0.25}}, p}}});
    }
    void press(const std::string& key) {
        engine.input().queueKey(key, true);
        engine.frame();
        engine.input().queueKey(key, false);
    }
    GameObject* marker;
};

} // namespace

TEST_F(Ballistic, LaunchVelocityAtAFixedElevation) {
    struct Case {
        Vec3 from, target;
        Vec3 facing;   // the shell's forward after the launch
        float vz;      // forward speed
    };
    const Vec3 down = glm::normalize(Vec3(10, -5, 0));
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {1, 0, 0}, std::sqrt(49.05f)},                 // level: about 7.0036
        {{0, 0, 0}, {10, 2, 0}, {1, 0, 0}, std::sqrt(10 * (10 * 9.81f) / 16)}, // a higher target: same facing
        {{0, 5, 0}, {10, 0, 0}, down, std::sqrt(10 * (10 * 9.81f) / 30)},      // from above: pitched down
        {{3, 0, 4}, {3, -1, -6}, {0, 0, -1}, std::sqrt(10 * (10 * 9.81f) / 22)},
    };
    for (const Case& c : cases) {
        marker->transform().setPosition(c.target);
        GameObject& s = shell(c.from);
        auto* rb = s.getComponent<RigidBody>();
        SCOPED_TRACE(c.target.x + c.target.y + c.target.z);
        expectNear(s.transform().forward(), c.facing);
        // (0, t * Vz, Vz) in the shell's own axes, t = tan 45 = 1.
        expectNear(rb->velocity, s.transform().rotation() * Vec3(0, c.vz, c.vz));
        EXPECT_FALSE(s.getComponent<Projectile>()->bTargetReady);
        destroy(s);
        engine.frame();
    }
    // The level case in figures.
    marker->transform().setPosition({10, 0, 0});
    expectNear(shell({0, 0, 0}).getComponent<RigidBody>()->velocity, {7.0036f, 7.0036f, 0});
    EXPECT_FALSE(log.hasError());
}

TEST_F(Ballistic, UnreachableTargetsAreNotFiredAt) {
    // Above the launch line, at the shell's foot point, and under gravity that does not pull down.
    const Vec3 targets[] = {{10, 20, 0}, {0, 0, 0}};
    for (const Vec3& t : targets) {
        marker->transform().setPosition(t);
        log.clear();
        GameObject& s = shell({0, 0, 0}, {0, 90, 0});
        EXPECT_EQ(s.getComponent<RigidBody>()->velocity, Vec3(0));
        expectNear(s.transform().forward(), {1, 0, 0}); // no heading at the foot point: kept
        EXPECT_TRUE(log.hasError("not fired"));
        destroy(s);
        engine.frame();
    }
    scene().physics().gravity = {0, 0, 0};
    marker->transform().setPosition({10, 0, 0});
    log.clear();
    EXPECT_EQ(shell({0, 0, 0}).getComponent<RigidBody>()->velocity, Vec3(0));
    EXPECT_TRUE(log.hasError("not fired"));
}

TEST_F(Ballistic, GPlacesATargetThenFiresAndRResets) {
    Random::seed(7);
    marker->transform().setPosition({10, 0, 0});
    GameObject& s = shell({1, 0, 2}, {0, 0, 0}, {{"RandomizeHeightOffset", false}});
    auto& p = *s.getComponent<Projectile>();
    auto& rb = *s.getComponent<RigidBody>();
    const Quat markerRot = marker->transform().rotation();

    for (int round = 0; round < 5; ++round) {
        press("g"); // resets and places a target on the circle about the origin
        EXPECT_TRUE(p.bTargetReady);
        EXPECT_EQ(rb.velocity, Vec3(0));
        expectNear(s.transform().position(), {1, 0, 2});
        const Vec3 m = marker->transform().position();
        EXPECT_NEAR(std::hypot(m.x, m.z), 20, 1e-3f);
        EXPECT_NEAR(std::abs(m.y), 2, 1e-6f); // exactly +2 or -2 without the random factor
        EXPECT_EQ(marker->transform().rotation(), markerRot);
        engine.frame();
        press("g"); // fires at it
        EXPECT_FALSE(p.bTargetReady);
        EXPECT_GT(glm::length(rb.velocity), 0.0f);
        engine.frame();
    }
    // R puts the shell back; with G in the same frame, G's launch is undone at once.
    engine.runFrames(10);
    press("r");
    expectNear(s.transform().position(), {1, 0, 2});
    EXPECT_EQ(rb.velocity, Vec3(0));
    press("g");
    ASSERT_TRUE(p.bTargetReady);
    engine.input().queueKey("g", true);
    engine.input().queueKey("r", true);
    engine.frame();
    EXPECT_FALSE(p.bTargetReady);
    EXPECT_EQ(rb.velocity, Vec3(0));
    EXPECT_TRUE(p.bTouchingGround);

    // With the random factor the height lies between 0.2 and 1 of the offset.
    p.RandomizeHeightOffset = true;
    engine.input().queueKey("g", false);
    engine.input().queueKey("r", false);
    engine.frame();
    for (int i = 0; i < 20; ++i) {
        press("g");
        const float y = std::abs(marker->transform().position().y);
        EXPECT_GE(y, 0.4f - 1e-5f);
        EXPECT_LE(y, 2.0f + 1e-5f);
        p.bTargetReady = false;
    }
}

TEST_F(Ballistic, NoseFollowsTheVelocityOnceTheShellLeavesTheGround) {
    GameObject& ground = scene().createObject("Ground");
    ground.transform().setPosition({0, -0.5f, 0});
    ground.addComponent<BoxCollider>().size = {200, 1, 200};
    marker->transform().setPosition({30, 0, 0});
    // Built nose-up (a shell model whose tip is its own +y turned onto forward), sunk into the
    // ground so that its first step still touches it.
    GameObject& s = shell({0, -0.2f, 0}, {90, 0, 0});
    auto& p = *s.getComponent<Projectile>();
    auto& rb = *s.getComponent<RigidBody>();
    const Quat initial = p.initialRotation;

    bool flew = false;
    for (int i = 0; i < 150; ++i) {
        engine.frame();
        if (i == 0) {
            EXPECT_TRUE(p.bTouchingGround) << "still in contact";
        }
        if (!p.bTouchingGround && glm::length(rb.velocity) > 0) {
            flew = true;
            const Quat expected = lookRotation(rb.velocity, {0, 1, 0}) * initial;
            EXPECT_LT(angleBetween(s.transform().rotation(), expected), 0.5f) << i;
        }
    }
    EXPECT_TRUE(flew);
    // Down on the ground near the target, it rests where it landed.
    EXPECT_TRUE(p.bTouchingGround);
    EXPECT_EQ(rb.velocity, Vec3(0));
    const Vec3 landed = s.transform().position();
    EXPECT_NEAR(landed.x, 30, 1.0f);
    EXPECT_NEAR(landed.y, 0, 0.5f);
    engine.runFrames(200);
    EXPECT_EQ(s.transform().position(), landed);

    // Created in mid-air with no contact: it flies without turning its nose.
    GameObject& high = shell({0, 50, 0}, {90, 0, 0});
    const Quat launched = high.transform().rotation();
    engine.runFrames(20);
    EXPECT_EQ(high.transform().rotation(), launched);
    EXPECT_TRUE(high.getComponent<Projectile>()->bTouchingGround);
}
