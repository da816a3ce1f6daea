// Grenades, dive bombs, dropped bombs, the sound relays and the delayed release, on the battle stage.
#include "effects/CSBigExplosionHit.hpp"
#include "effects/Drop.hpp"
#include "effects/dropToTarget.hpp"
#include "effects/launcher.hpp"
#include "effects/setInitialSpeed.hpp"
#include "effects/setNextAudio.hpp"
#include "platform/components/audio.hpp"
#include "platform/components/physics.hpp"
#include "platform/io/resources.hpp"
#include "stage/StageFixture.hpp"

#include <gtest/gtest.h>

namespace gv::test {
namespace {

// Throws, drops and triggers munitions on a stage harness and checks what they report, when they
// vanish and where their explosion is left. The usual pattern is to instantiate a template, set
// its target or throw data, keep an ObjectRef and step frames until a message arrives or a frame
// limit runs out. An ObjectRef turns false once its object is removed, so it is what the tests ask
// after the report. Targets are passed by object name, which is why marker places a named object.
GameObject& marker(StageHarness& h, const std::string& name, const Vec3& at) {
    GameObject& o = h.scene().createObject(name);
    o.transform().setPosition(at);
    return o;
}

int countNamed(Scene& scene, const std::string& name) {
    int n = 0;
    for (auto& o : scene.objects()) n += o->name == name ? 1 : 0;
    return n;
}

TEST(Grenade, LandsInTheFirstFrameBelowAndPastTheMiddle) {
    struct Case {
        const char* what;
        Vec3 from, to, mid;
    };
    const std::vector<Case> cases = {
        {"thrown toward smaller x", {10, 0, 0}, {0, 0, 0}, {5, 0, 0}},
        {"thrown toward larger x (mirrored test)", {-10, 0, 0}, {0, 0, 0}, {-5, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageHarness h(1, 1.0 / 60);
        GameObject& grenade = instantiate("Grenade", c.from, eulerToQuat({90, 0, 0}));
        ObjectRef ref(&grenade);
        auto& g = *grenade.getComponent<launcher>();
        g.Launch(c.to, "c0", "e4");
        EXPECT_GT(glm::length(grenade.getComponent<RigidBody>()->velocity), 0);
        h.frames(1);
        expectNear(g.midPos, c.mid);
        Vec3 last{};
        for (int i = 0; i < 600 && h.messages.empty(); ++i) {
            last = grenade.transform().position();
            // Past the middle means nearer the target in x, so the comparison flips with the
            // throw's direction. From 10 to 0 with the middle at 5, a grenade seen at x 4.9 and y
            // -0.1 before a frame runs should already have landed in an earlier one.
            const bool past = c.to.x < c.from.x ? last.x < c.mid.x : last.x > c.mid.x;
            EXPECT_FALSE(last.y < 0 && past) << "should have landed already at frame " << i;
            h.frames(1);
        }
        EXPECT_EQ(h.values(), std::vector<std::string>{"ThrowGrenadeHit:c0_e4"});
        EXPECT_FALSE(ref); // gone: its landing point is where its explosion stands
        EXPECT_EQ(countNamed(h.scene(), "WFXMR_ExplosiveSmokeGround Small"), 1);
        GameObject* smoke = h.scene().findAny("WFXMR_ExplosiveSmokeGround Small");
        ASSERT_NE(smoke, nullptr);
        EXPECT_LT(smoke->transform().position().y, 0);
        h.frames(5);
        EXPECT_EQ(h.messages.size(), 1u);
    }
}

TEST(Grenade, AThrowWithoutASpeedTowardItsTargetLandsThereAtOnce) {
    // Elevations of 0 and 90 degrees give the throwing formula no finite speed; a speed factor of
    // 0 or less throws nowhere near the target.
    struct Case {
        float angle, speed;
    };
    for (const Case c : {Case{0, 1}, Case{90, 1}, Case{45, 0}, Case{45, -1}}) {
        SCOPED_TRACE(::testing::Message() << c.angle << " degrees, speed " << c.speed);
        StageHarness h(1, 1.0 / 60);
        GameObject& grenade = instantiate("Grenade", {10, 0, 0}, eulerToQuat({90, 0, 0}));
        ObjectRef ref(&grenade);
        auto& g = *grenade.getComponent<launcher>();
        g._angle = c.angle;
        g._speed = c.speed;
        g.Launch({0, 0, 0}, "c0", "e4");
        // Two frames are 1/30 s, so the report must come from an immediate landing, and an
        // explosion at x near 0 rather than 10 shows that it was placed at the target, not at the
        // thrower.
        h.frames(2);
        EXPECT_EQ(h.values(), std::vector<std::string>{"ThrowGrenadeHit:c0_e4"});
        EXPECT_FALSE(ref);
        GameObject* fx = h.scene().findAny("WFXMR_ExplosiveSmokeGround Small");
        ASSERT_NE(fx, nullptr);
        EXPECT_NEAR(fx->transform().position().x, 0, 1e-4f);
    }
}

// In the airborne case y drops from 3 to 0 and z from 3 to -7, which is the 10 nearer; the other
// two keep the target's own position, even below y 0.
TEST(DiveBomb, AimsAtTheTargetOrTheGroundBeneathItAndReports) {
    struct Case {
        const char* what;
        Vec3 target, hitAt;
    };
    // The stage's "Ground" box has its top at y = 0.
    const std::vector<Case> cases = {
        {"target on the ground", {-12, 0, 3}, {-12, 0, 3}},
        {"target below y 0", {-12, -1, 3}, {-12, -1, 3}},
        {"airborne target: the ground under it, 10 nearer", {-12, 3, 3}, {-12, 0, -7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StageHarness h(1, 0.05);
        marker(h, "e1", c.target);
        GameObject& bomb = instantiate("DiveBomb", {0, 10, 0}, Quat(1, 0, 0, 0));
        ObjectRef ref(&bomb);
        auto& d = *bomb.getComponent<dropToTarget>();
        d.setTarget("c0", "e1", "05");
        expectNear(d.targetPos, c.hitAt);
        // The bomb lives until the frame of its report.
        for (int i = 0; i < 200 && h.messages.empty(); ++i) {
            EXPECT_EQ(bomb.transform().rotation(), Quat(1, 0, 0, 0)) << "a dive bomb does not turn";
            h.frames(1);
        }
        EXPECT_EQ(h.values(), std::vector<std::string>{"DiveBombHit:c0_e1_05"});
        EXPECT_FALSE(ref);
        // It reached the point: its explosion stands there, moved 5 along its depth axis.
        GameObject* fx = h.scene().findAny("WFXMR_ExplosiveSmokeGround Big");
        ASSERT_NE(fx, nullptr);
        expectNear(fx->transform().position(), c.hitAt + Vec3(0, 0, -5));
    }
}

TEST(DiveBomb, AMissingTargetIsLoggedAndTheBombGoesWithoutReport) {
    StageHarness h(1, 0.05);
    GameObject& bomb = instantiate("DiveBomb", {0, 10, 0}, Quat(1, 0, 0, 0));
    ObjectRef ref(&bomb);
    bomb.getComponent<dropToTarget>()->setTarget("c0", "e9", "1");
    h.frames(40);
    EXPECT_TRUE(h.log.hasError("e9"));
    EXPECT_FALSE(ref);
    EXPECT_TRUE(h.messages.empty());
}

TEST(DiveBomb, AUnitDeployedOnTheGroundIsBombedAtItsOwnPositionFromAnyPixelRow) {
    // A deployed unit's y is the camera ray's hit on the ground, a rounding error away from 0 on
    // either side; none of those rows may count as airborne.
    StageHarness h(1, 0.05);
    for (int row = 230; row <= 270; ++row) {
        SCOPED_TRACE(row);
        h.command("deployUnit", "380_" + std::to_string(row) + "_0|0,pz4,1,24_61,89_121,0");
        GameObject& unit = h.require("e0");
        GameObject& bomb = instantiate("DiveBomb", {0, 10, 0}, Quat(1, 0, 0, 0));
        auto& d = *bomb.getComponent<dropToTarget>();
        d.setTarget("c0", "e0", "1");
        // Counting as airborne would move the aim 10 along z, as in the airborne case above, so
        // this comparison catches a row whose rounding tips it over.
        expectNear(d.targetPos, unit.transform().position());
        destroy(unit);
        destroy(bomb);
        // Removal takes effect with the frame, so one is run to clear the old e0 before the next
        // row deploys its own and looks it up by that name.
        h.frames(1);
    }
}

// A bombing run's bombs as the run releases them: the last one carries the target.
std::vector<ObjectRef> dropRun(int bombs, const std::string& weaponIndex, float x0, float y) {
    std::vector<ObjectRef> out;
    for (int i = 0; i < bombs; ++i) {
        // Bombs are spaced 3 apart toward smaller x: a run of 3 from x0 -2 starts at -2, -5 and
        // -8.
        GameObject& bomb = instantiate("DropBomb", {x0 - 3.0f * static_cast<float>(i), y, 0}, Quat(1, 0, 0, 0));
        if (i == bombs - 1) {
            auto& d = *bomb.getComponent<Drop>();
            // isLast goes before setTarget, because setTarget clears the flag when the weapon
            // index is no integer; set afterwards, it would mark a bomb that carries no target.
            d.isLast = true;
            d.setTarget("c1", "e2", weaponIndex);
        }
        out.emplace_back(&bomb);
    }
    return out;
}

TEST(DropBomb, OnlyTheLastBombOfARunReportsWhenItMeetsTheGround) {
    for (double dt : {1.0 / 60, 0.25}) {
        SCOPED_TRACE("frame " + std::to_string(dt));
        StageHarness h(1, dt);
        auto bombs = dropRun(3, "05", -2, 12);
        h.frames(1);
        // The end point lies 2 toward smaller x and 100 below the start: (-2, 12, 0) gives (-4,
        // -88, 0). That is far beneath the ground, so the bomb meets the ground on its way there.
        // This first bomb has an end point although setTarget was not called on it.
        expectNear(bombs[0]->getComponent<Drop>()->target, {-4, -88, 0});
        for (int i = 0; i < 400 && h.messages.empty(); ++i) h.frames(1);
        // The index is parsed as a number, so 05 is reported as 5, unlike the dive bomb, which
        // passes its text through unchanged.
        EXPECT_EQ(h.values(), std::vector<std::string>{"DropBombHit:c1_e2_5"});
        h.frames(2);
        for (auto& b : bombs) EXPECT_FALSE(b);
        EXPECT_EQ(countNamed(h.scene(), "WFXMR_ExplosiveSmokeGround Big"), 3) << "every bomb explodes";
        for (auto& o : h.scene().objects())
            if (o->name == "WFXMR_ExplosiveSmokeGround Big") {
                // The margin grows with the frame length, since a bomb moves in steps and may be
                // past the surface when the contact is noticed: about 0.77 at 1/60 s and 3.1 at
                // 0.25 s.
                EXPECT_NEAR(o->transform().position().y, 0, 10.0 * dt + 0.6) << "on the ground";
                EXPECT_NEAR(o->transform().position().z, -2, 1e-4);
            }
        EXPECT_EQ(h.messages.size(), 1u);
    }
}

TEST(DropBomb, OffTheGroundTheLastBombDisappearsAtItsEndPointWithoutAMessage) {
    StageHarness h(1, 0.25);
    auto bombs = dropRun(2, "3", 1000, 12); // beyond the stage's ground
    for (int i = 0; i < 200 && (bombs[0] || bombs[1]); ++i) h.frames(1);
    EXPECT_FALSE(bombs[0]);
    EXPECT_FALSE(bombs[1]);
    EXPECT_TRUE(h.messages.empty()) << "a host may count the hits: a bomb that never met the ground is none";
    EXPECT_EQ(h.scene().findAny("WFXMR_ExplosiveSmokeGround Big"), nullptr);
}

TEST(DropBomb, AWeaponIndexThatIsNoIntegerIsLoggedAndCarriesNoTarget) {
    StageHarness h(1, 0.05);
    auto bombs = dropRun(1, "x5", 0, 5);
    auto& d = *bombs[0]->getComponent<Drop>();
    // The error is there before any frame runs, so setTarget itself rejects the index. The bomb
    // then falls like one that is not the last of its run: it still disappears, but without a
    // report.
    EXPECT_TRUE(h.log.hasError("x5"));
    EXPECT_FALSE(d.isLast);
    EXPECT_EQ(d.attackerName, "");
    h.frames(60);
    EXPECT_FALSE(bombs[0]);
    EXPECT_TRUE(h.messages.empty());
}

TEST(SoundRelay, ReportsOnceWhenTheFirstSoundEndsAndStartsTheSecond) {
    struct Case {
        std::string prefab, message;
    };
    for (const Case& c : {Case{"MortarHit", "MortarHit:c0_e1_W3"}, Case{"ArtilleryHit_BIG", "CSBigExplosionHit:cs006"}}) {
        SCOPED_TRACE(c.prefab);
        StageHarness h(1, 0.05);
        GameObject& sphere = marker(h, "Sphere", {0, 0, 0});
        ObjectRef sphereRef(&sphere);
        GameObject& fx = instantiate(c.prefab, {0, 0, 0}, eulerToQuat({-90, 0, 0}));
        AudioSource* source = fx.getComponent<AudioSource>();
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(source->isPlaying()) << "the first sound starts by itself";
        // The first clip is remembered here because the relay replaces source->clip when it starts
        // the second sound, and the timing checks below need the first clip's length.
        const auto first = source->clip;
        std::shared_ptr<AudioClip> next;
        // The prefab decides which relay is present. setNextAudio reports attacker, target and
        // weapon joined by underscores, CSBigExplosionHit only its csid, so the fields differ but
        // the remaining checks are shared.
        if (auto* m = fx.getComponent<setNextAudio>()) {
            m->attackerName = "c0";
            m->targetName = "e1";
            m->weaponId = "W3";
            next = m->nextAudio;
        } else {
            fx.getComponent<CSBigExplosionHit>()->csid = "cs006";
            next = fx.getComponent<CSBigExplosionHit>()->nextAudio;
        }
        ASSERT_NE(next, nullptr);
        const double started = h.engine.clock().time();
        while (h.messages.empty() && h.engine.clock().time() < started + 10) h.frames(1);
        EXPECT_EQ(h.values(), std::vector<std::string>{c.message});
        EXPECT_GE(h.engine.clock().time() - started, first->length - 1e-6);
        // The end of the sound can be noticed only at a frame, so the report may lag by up to one
        // frame of 0.05 s, but it must not come early.
        EXPECT_LT(h.engine.clock().time() - started, first->length + 0.05 + 1e-6);
        EXPECT_EQ(source->clip, next);
        EXPECT_TRUE(source->isPlaying());
        h.frames(1);
        EXPECT_FALSE(sphereRef) << "the first \"Sphere\" goes";
        h.frames(200);
        EXPECT_EQ(h.messages.size(), 1u);
    }
}

TEST(SoundRelay, WithoutAFirstSoundItRelaysInItsFirstFrame) {
    StageHarness h(1, 0.05);
    GameObject& fx = h.scene().createObject("relay");
    fx.addComponent<AudioSource>();
    auto& relay = fx.addComponent<CSBigExplosionHit>();
    // The source has no clip, so there is no sound to wait for and the report comes in the first
    // frame; changed records that the relay has happened.
    relay.csid = "cs1";
    h.frames(1);
    EXPECT_EQ(h.values(), std::vector<std::string>{"CSBigExplosionHit:cs1"});
    EXPECT_TRUE(relay.changed);
}

TEST(DelayedRelease, HoldsTheBodyStillThenReleasesItOnce) {
    StageHarness h(1, 0.1);
    GameObject& o = ContentLoader::build(h.scene(), json::parse(R"({"name": "crate", "position": [0, 10, 0],
        "components": [{"type": "RigidBody", "velocity": [5, 5, 0]},
                       {"type": "setInitialSpeed", "velocity": [2, 0, 0], "delayTime": 0.5}]})"));
    auto& body = *o.getComponent<RigidBody>();
    // The hold applies as soon as the object is built: gravity is off and the body's own velocity
    // of (5, 5, 0) is zeroed before any frame runs.
    EXPECT_FALSE(body.useGravity);
    EXPECT_EQ(body.velocity, Vec3(0));
    // Four frames reach 0.4 s, still inside the 0.5 s delay; the two after them reach 0.6 s, past
    // it.
    h.frames(4);
    expectNear(o.transform().position(), {0, 10, 0});
    h.frames(2);
    EXPECT_TRUE(body.useGravity);
    // At 2 per second along x three frames cover about 0.6, well over the 0.1 asked for, while
    // gravity pulls y below 10.
    h.frames(3);
    EXPECT_GT(o.transform().position().x, 0.1f);
    EXPECT_LT(o.transform().position().y, 10);
}

} // namespace
} // namespace gv::test
