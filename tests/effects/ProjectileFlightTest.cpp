// Straight flight, salvos and lobbed shells on the battle stage, with the real templates.
#include "effects/AntiAir_massive.hpp"
#include "effects/Artillery.hpp"
#include "effects/ProjectileMovement.hpp"
#include "effects/Projectilelauncher.hpp"
#include "effects/RocketMovement.hpp"
#include "platform/components/audio.hpp"
#include "platform/components/particles.hpp"
#include "platform/components/physics.hpp"
#include "stage/StageFixture.hpp"

#include <gtest/gtest.h>

namespace gv::test {
namespace {

// Returns the first object with this name whose position lies strictly within eps of the point, or
// null. The position test tells apart several objects of one name. The scene keeps ownership, so
// the pointer is good only while the object lives.
GameObject* findNear(Scene& scene, const std::string& name, const Vec3& at, float eps = 0.01f) {
    for (auto& o : scene.objects())
        if (o->name == name && glm::length(o->transform().position() - at) < eps) return o.get();
    return nullptr;
}

// At speed 100 and 0.1 s a frame the bullet covers 10 units per frame: -10, then -20. The third
// step would reach -30, past the target at -25, so it counts as the arrival.
TEST(ProjectileFlight, BulletReachesItsPointExactlyAndReportsOnlyThen) {
    StageHarness h(1, 0.1);
    GameObject& bullet = instantiate("Bullet_mg", {0, 0, 0}, eulerToQuat({0, -90, 0}));
    auto& pm = *bullet.getComponent<ProjectileMovement>();
    pm.speed = 100;
    pm.targetpos = {-25, 0, 0};
    pm.attackerName = "c1";
    pm.targetName = "e2";
    pm.weaponId = "W7";
    pm.weaponSlot = 0;
    pm.numHit = 3;
    pm.interval = 0.5f;
    // Arrival removes the bullet, so the plain reference must not be used after that frame. The
    // ObjectRef can still be asked whether the object exists.
    ObjectRef ref(&bullet);

    h.frames(1);
    expectNear(bullet.transform().position(), {-10, 0, 0});
    expectNear(bullet.transform().forward(), {-1, 0, 0});
    h.frames(1);
    expectNear(bullet.transform().position(), {-20, 0, 0});
    EXPECT_TRUE(h.messages.empty());
    h.frames(1);
    // The fields follow in the order attacker, target, weapon, slot, hits, interval, and the float
    // 0.5f is written as 0.5.
    EXPECT_EQ(h.values(), std::vector<std::string>{"ProjectileHit:c1_e2_W7_0_3_0.5"});
    EXPECT_FALSE(ref) << "removed at the end of its arrival frame";
    // Extra frames after the arrival show that the hit is not reported a second time.
    h.frames(3);
    EXPECT_EQ(h.messages.size(), 1u);
}

// Each row must arrive within a single frame of 0.02 s. At speed 100 that frame covers 2 units,
// more than the 1 unit to the targets at x = -1. The row with speed 0 is 30 units away and still
// has to report in that frame.
TEST(ProjectileFlight, ArrivalCasesOfBulletsAndShells) {
    struct Case {
        const char* what;
        Vec3 start, target;
        float speed;
        bool antiAir, artillery, callArtillery;
        std::string message, effect;
    };
    // The rows also fix the precedence of the flags: anti-air comes before artillery, and
    // artillery before called artillery, as the row with both of the latter set expects
    // ArtilleryHit. An empty effect means that no explosion may appear.
    const std::vector<Case> cases = {
        {"target at the start arrives in the first frame", {3, 1, 0}, {3, 1, 0}, 100, false, false, false,
         "ProjectileHit:c0_e1_W1_4_2_0.25", ""},
        {"a speed of 0 still arrives", {0, 0, 0}, {-30, 0, 0}, 0, false, false, false,
         "ProjectileHit:c0_e1_W1_4_2_0.25", ""},
        {"anti-air wins over artillery", {0, 0, 0}, {-1, 0, 0}, 100, true, true, false, "AntiAirHit:X42",
         "WFXMR_Explosion StarSmoke"},
        {"artillery", {0, 0, 0}, {-1, 0, 0}, 100, false, true, true, "ArtilleryHit:X42", "ArtilleryHit"},
        {"called artillery", {0, 0, 0}, {-1, 0, 0}, 100, false, false, true, "CallArtilleryHit:W1_c0", "ArtilleryHit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new stage for every row, so messages and effects of an earlier row cannot satisfy a
        // later one.
        StageHarness h(1, 0.02);
        GameObject& shell = instantiate("Bullet", c.start, eulerToQuat({25, 0, 0}));
        auto& pm = *shell.getComponent<ProjectileMovement>();
        pm.speed = c.speed;
        pm.targetpos = c.target;
        pm.attackerName = "c0";
        pm.targetName = "e1";
        pm.weaponId = "W1";
        pm.weaponSlot = 4;
        pm.numHit = 2;
        pm.interval = 0.25f;
        pm.isAntiAir = c.antiAir;
        pm.isArtillery = c.artillery;
        pm.isCallArtillery = c.callArtillery;
        // Set in every row, but expected only in the anti-air and artillery messages. The
        // called-artillery message is built from weapon and attacker instead, in that order:
        // W1_c0.
        pm.csValue = "X42";
        h.frames(1);
        EXPECT_EQ(h.values(), std::vector<std::string>{c.message});
        if (!c.effect.empty()) {
            // Made turned -90 about x and moved 5 along its own -z: 5 units below the point.
            GameObject* fx = findNear(h.scene(), c.effect, c.target + Vec3(0, -5, 0));
            // Has to be an ASSERT, because the next line dereferences the pointer.
            ASSERT_NE(fx, nullptr);
            EXPECT_NE(fx->getComponentInChildren<ParticleSystem>(), nullptr);
        } else {
            EXPECT_EQ(h.scene().findAny("ArtilleryHit"), nullptr);
            EXPECT_EQ(h.scene().findAny("WFXMR_Explosion StarSmoke"), nullptr);
        }
    }
}

TEST(ProjectileFlight, SalvosFireTenParallelShellsThatReportOneByOne) {
    struct Case {
        std::string prefab, value, message;
        Vec3 way;
    };
    // For ArtilleryFire the form of the value picks the message: c3_W9 is reported with its parts
    // swapped as W9_c3, while X42 passes through unchanged. Artillery shells head downwards (y
    // -30), anti-air shells upwards (y +30).
    const std::vector<Case> cases = {
        {"ArtilleryFire", "c3_W9", "CallArtilleryHit:W9_c3", {-80, -30, 0}},
        {"ArtilleryFire", "X42", "ArtilleryHit:X42", {-80, -30, 0}},
        {"ArtilleryFire", "c3", "CallArtilleryHit:_c3", {-80, -30, 0}}, // no weapon part: empty id
        {"AntiAirFire", "c3_W9", "AntiAirHit:c3_W9", {-80, 30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefab + " " + c.value);
        StageHarness h(1, 0.1);
        GameObject& salvo = instantiate(c.prefab, Vec3(0), Quat(1, 0, 0, 0));
        ObjectRef salvoRef(&salvo);
        const std::string shellName = c.prefab == "ArtilleryFire" ? "ArtilleryBullet" : "AntiAirBullet";
        if (c.prefab == "ArtilleryFire") salvo.getComponent<Artillery>()->startArtilleryShoot(c.value);
        else salvo.getComponent<AntiAir_massive>()->startAntiAirShoot(c.value);
        // Scans the scene afresh on every call, since shells are added and removed as frames run.
        // Shells already marked for removal are left out, and the returned pointers should not be
        // kept across frames.
        auto shells = [&] {
            std::vector<ProjectileMovement*> out;
            for (auto& o : h.scene().objects())
                if (o->name == shellName && !o->pendingDestroy()) out.push_back(o->getComponent<ProjectileMovement>());
            return out;
        };
        ASSERT_EQ(shells().size(), 1u) << "the first shell goes inside the call";
        for (ProjectileMovement* pm : shells()) {
            const Vec3 way = pm->targetpos - pm->transform().position();
            // Only directions are compared, so both vectors are normalised and the length of the
            // flight does not matter.
            expectNear(glm::normalize(way), glm::normalize(c.way));
            EXPECT_FLOAT_EQ(pm->transform().position().z, -15);
        }
        h.frames(3); // t = 0.3
        EXPECT_EQ(shells().size(), 2u);
        // Allows at most 100 more frames, 10 s of stage time, so a salvo that falls short fails
        // the comparison below instead of looping for ever.
        int frames = 0;
        while (h.messages.size() < 10 && frames++ < 100) h.frames(1);
        EXPECT_EQ(h.values(), std::vector<std::string>(10, c.message));
        EXPECT_FALSE(salvoRef) << "the salvo removes itself after the tenth shell";
    }
}

TEST(ProjectileFlight, RocketReportsExplodesAndSounds) {
    StageHarness h(1, 0.05);
    GameObject& rocket = instantiate("Rocket", {10, 2, 0}, Quat(1, 0, 0, 0));
    auto& rm = *rocket.getComponent<RocketMovement>();
    rm.targetpos = {-10, 2, 0};
    rm.attackerName = "c0";
    rm.targetName = "e1";
    auto* audioSource = h.require("AudioObject").getComponent<AudioSource>();
    const int voices = audioSource->voiceCount();
    int frames = 0;
    // The rocket is touched only while no message has come, because it may be gone once it has
    // reported its hit.
    while (h.messages.empty() && frames++ < 200) {
        EXPECT_GT(rocket.transform().position().x, -10);
        h.frames(1);
    }
    EXPECT_EQ(h.values(), std::vector<std::string>{"RocketHit:c0_e1"});
    EXPECT_NE(findNear(h.scene(), "WFXMR_ExplosiveSmokeGround Small", {-10, 2, 0}), nullptr);
    EXPECT_EQ(audioSource->voiceCount(), voices + 1) << "the rocket-hit sound plays";
}

struct LobbedShot {
    const char* what;
    std::string attacker;
    Vec3 from, to;
    Projectilelauncher::ProjectileType type;
    float angle, speed;
};

// Fires a lobbed shell and runs until it has come down; returns the launcher (the object lingers
// for its smoke-trail delay).
Projectilelauncher* lob(StageHarness& h, const LobbedShot& s) {
    // The angle, speed and report fields are all filled in before Launch, which sets the body's
    // velocity within the call.
    GameObject& shell = instantiate("UnitArtillery", s.from, eulerToQuat({90, 0, 0}));
    auto& pl = *shell.getComponent<Projectilelauncher>();
    pl._angle = s.angle;
    pl._speed = s.speed;
    pl.numHit = 2;
    pl.weaponId = "W5";
    pl.weaponSlot = 1;
    pl.interval = 0.50f;
    pl.type = s.type;
    pl.Launch(s.to, s.attacker, "e3");
    // Gives up after 600 frames, 10 s at the 1/60 s step the callers use. Callers must therefore
    // check finished before relying on the landing place.
    for (int i = 0; i < 600 && !pl.finished; ++i) h.frames(1);
    return &pl;
}

TEST(ProjectileFlight, LobbedShellsComeDownPastTheMiddleAndStop) {
    // Shots go both ways along x, and the c2 shell toward larger x shows that the direction comes
    // from the positions, not from the attacker's side. In the last row start and target share x =
    // 0, so neither comparison with the middle applies.
    const std::vector<LobbedShot> shots = {
        {"player artillery", "c2", {10, 2, 0}, {-15, 0, 0}, Projectilelauncher::artillery, 30, 2.02f},
        {"player infantry gun", "c2", {10, 2, 0}, {-15, 0, 0}, Projectilelauncher::infantryGun, 65, 2.2f},
        {"enemy artillery toward larger x", "e2", {-10, 2, 0}, {15, 0, 0}, Projectilelauncher::artillery, 30, 2.02f},
        {"a player's shell toward larger x", "c2", {-10, 2, 0}, {15, 0, 0}, Projectilelauncher::artillery, 30, 2.02f},
        {"straight up", "c2", {0, 2, 0}, {0, 0, 0}, Projectilelauncher::infantryGun, 65, 2.2f},
    };
    for (const LobbedShot& s : shots) {
        SCOPED_TRACE(s.what);
        StageHarness h(1, 1.0 / 60);
        Projectilelauncher* pl = lob(h, s);
        ASSERT_TRUE(pl->finished);
        const Vec3 at = pl->transform().position();
        EXPECT_LT(at.y, s.to.y);
        if (s.to.x < s.from.x) {
            EXPECT_LT(at.x, pl->midPos.x);
        } else if (s.to.x > s.from.x) {
            EXPECT_GT(at.x, pl->midPos.x);
        }
        auto& body = *pl->gameObject().getComponent<RigidBody>();
        EXPECT_EQ(body.velocity, Vec3(0));
        // With gravity left on, the body would pick up speed again and fail the check of its
        // resting place two frames later.
        EXPECT_FALSE(body.useGravity);
        EXPECT_EQ(pl->gameObject().transform().find("Trail"), nullptr) << "the trail goes at once";
        EXPECT_EQ(h.values(), std::vector<std::string>{"ProjectileHit:" + s.attacker + "_e3_W5_1_2_0.5"});
        const char* effect = s.type == Projectilelauncher::artillery ? "WFXMR_ExplosiveSmokeGround Big"
                                                                      : "WFXMR_ExplosiveSmokeGround Small";
        EXPECT_NE(findNear(h.scene(), effect, at, 0.5f), nullptr);
        h.frames(2);
        expectNear(pl->transform().position(), at); // stopped where it came down
        EXPECT_EQ(h.messages.size(), 1u);
    }
}

// The velocity is read straight after Launch, before a frame can change it. For a level shot over
// 20 units at 30 degrees the squared speed is 20 * G / sin 60, about 23.09 * G, and the length may
// differ by 2.1 percent.
TEST(ProjectileFlight, LaunchAimsAtTheTargetWithTheBallisticSpeed) {
    StageHarness h(1, 1.0 / 60);
    GameObject& shell = instantiate("UnitArtillery", {10, 0, 0}, eulerToQuat({90, 0, 0}));
    auto& pl = *shell.getComponent<Projectilelauncher>();
    pl._angle = 30;
    pl._speed = 1;
    pl.Launch({-10, 0, 0}, "c1", "e1");
    EXPECT_EQ(pl.attackerName, "c1");
    const Vec3 v = shell.getComponent<RigidBody>()->velocity;
    const float expected = std::sqrt(20 * pl.G / std::sin(60 * kDegToRad)); // the formula's G, not the world's
    EXPECT_NEAR(glm::length(v), expected, expected * 0.021f);
    // The shot flies toward smaller x, so v.x is negated; otherwise the angle would come out as
    // 150 degrees instead of 30.
    EXPECT_NEAR(std::atan2(v.y, -v.x) * kRadToDeg, 30, 0.01);
    EXPECT_NEAR(v.z, 0, 1e-4);
}

TEST(ProjectileFlight, MortarShellComesDownSilentlyAndGoes) {
    StageHarness h(1, 1.0 / 60);
    Projectilelauncher* pl = lob(h, {"mortar", "c0", {10, 2, 0}, {-15, 0, 0}, Projectilelauncher::mortar, 45, 1});
    ASSERT_TRUE(pl->finished);
    // Taken while the shell still exists, since pl dangles once the object has been removed.
    ObjectRef ref(&pl->gameObject());
    EXPECT_TRUE(h.messages.empty());
    EXPECT_EQ(h.scene().findAny("WFXMR_ExplosiveSmokeGround Big"), nullptr);
    EXPECT_EQ(h.scene().findAny("WFXMR_ExplosiveSmokeGround Small"), nullptr);
    for (int i = 0; i < 600 && ref; ++i) h.frames(1);
    EXPECT_FALSE(ref) << "gone after its smoke-trail delay";
    // Checked again because the removal itself must not send a report either.
    EXPECT_TRUE(h.messages.empty());
}

} // namespace
} // namespace gv::test
