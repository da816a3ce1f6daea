// Attack commands: which effect objects each one makes, where and how turned, the fields it hands
// to their behaviours, the host message that comes back, and the payloads that make nothing.
#include "assets/Audio.hpp"
#include "assets/AudioLoader.hpp"
#include "effects/CSBigExplosionHit.hpp"
#include "effects/ProjectileMovement.hpp"
#include "effects/Projectilelauncher.hpp"
#include "effects/RocketMovement.hpp"
#include "effects/launcher.hpp"
#include "effects/setNextAudio.hpp"
#include "platform/components/audio.hpp"
#include "platform/core/random.hpp"
#include "stage/AndroidCommunicator.hpp"
#include "stage/StageFixture.hpp"
#include "support/SceneObjects.hpp"

namespace gv::test {
namespace {

// Feeds command payloads to the AndroidCommunicator and follows each attack from the objects it
// creates to the message sent back. A test places units by name, calls a command, finds the new
// effect by its object name, checks its place, rotation and fields, then runs frames until the
// host message comes. New objects go to the scene of the innermost harness, so a test that loops
// over cases makes a local harness for each and counts only that case's objects. Calls through
// stage.command are used where an error must end up in the log.
class Attack : public ::testing::Test {
protected:
    Attack() { comm = stage.scene().findObjectOfType<AndroidCommunicator>(); }

    /// A unit object as deployed, optionally with a shooting point for weapon slot `slot`.
    GameObject& unit(const std::string& name, const Vec3& at, int slot = -1, const Vec3& local = {0.5f, 0.2f, -1}) {
        // Units stand tilted by 25 degrees about x, so a shooting point's local offset is turned
        // as well and its world position is not simply the sum of the two.
        GameObject& u = instantiate("unitSprite", at, eulerToQuat({25, 0, 0}));
        u.name = name;
        // The side follows from the first letter: e2 becomes an enemy, c0 a unit.
        u.tag = startsWith(name, "e") ? "enemy" : "unit";
        // The default slot of -1 leaves the unit without a shooting point.
        if (slot >= 0) {
            GameObject& p = instantiate("cpos", Vec3(0), eulerToQuat({25, 0, 0}));
            p.name = "cpos" + std::to_string(slot);
            p.transform().setParent(&u.transform());
            // Set after the parent, so that the offset counts from the unit.
            p.transform().setLocalPosition(local);
        }
        return u;
    }
    /// Objects with that name in the current scene (of the innermost harness) that stay.
    static std::vector<GameObject*> made(const std::string& name) {
        return gv::test::objectsNamed(*Engine::current().scene(), name);
    }
    GameObject& only(const std::string& name) {
        auto objs = made(name);
        // Throws instead of using an EXPECT, because without exactly one object there is nothing
        // to return a reference to. Tests that make a second effect of the same name rename the
        // first one to keep this working.
        if (objs.size() != 1) throw GameError("test: " + std::to_string(objs.size()) + " objects " + name);
        return *objs[0];
    }
    /// Runs frames until `count` host messages have come, at most `limit` frames.
    void awaitMessages(std::size_t count, int limit = 600) {
        // Watches the fixture's own stage, so tests with a local harness have to run their own
        // loop. Reaching the limit is no failure here; the caller's check of the messages finds
        // it.
        for (int i = 0; i < limit && stage.messages.size() < count; ++i) stage.frames(1);
    }
    static void expectRotation(const Transform& t, const Vec3& euler) {
        // Compares the rotations themselves, since different Euler angles can describe the same
        // one.
        EXPECT_LT(angleBetween(t.rotation(), eulerToQuat(euler)), 0.01f)
            << "rotation " << t.eulerAngles().x << ", " << t.eulerAngles().y << ", " << t.eulerAngles().z;
    }

    // Declared before comm, so the stage exists when the constructor searches its scene.
    StageHarness stage;
    AndroidCommunicator* comm = nullptr;
};

// ---- startShoot -----------------------------------------------------------------------------------

TEST_F(Attack, ShootPicksFlashAndBulletBySizeFiresFromTheSlotAndReportsTheIdentifiersOnArrival) {
    struct Case {
        const char* size;
        const char* flash;
        const char* bullet;
        const char* otherFlash;
    };
    // 12.7 still takes the machine-gun flash and bullet, while 13 takes the larger ones.
    for (const Case& c : {Case{"12.7", "MuzzleFlash_mg", "Bullet_mg", "MuzzleFlash"},
                          Case{"13", "MuzzleFlash", "Bullet", "MuzzleFlash_mg"},
                          Case{"20", "MuzzleFlash", "Bullet", "MuzzleFlash_mg"}}) {
        SCOPED_TRACE(c.size);
        StageHarness local;
        AndroidCommunicator* ac = local.scene().findObjectOfType<AndroidCommunicator>();
        GameObject& c0 = unit("c0", {10, 0, 0}, 1);
        unit("e2", {-10, 3, 0});
        const Vec3 muzzle = c0.transform().find("cpos1")->position();

        // The fields are attacker, target, weapon, hits, slot, size and interval, with the sound
        // after the bar. "05" reads as 5 hits and "0.50" as 0.5; the extra field and the part
        // after the second bar are ignored.
        ac->startShoot(std::string("c0_e2_W7_05_1_") + c.size + "_0.50_extra|gun01.wav|more");
        EXPECT_FALSE(local.log.hasError());
        GameObject& flash = only(c.flash);
        EXPECT_TRUE(made(c.otherFlash).empty());
        expectNear(flash.transform().position(), muzzle);
        expectRotation(flash.transform(), {0, -90, 0}); // a player's flash
        EXPECT_EQ(flash.getComponent<AudioLoader>()->filename, "gun01.wav");

        GameObject& bullet = only(c.bullet);
        expectNear(bullet.transform().position(), muzzle);
        // The turn comes from the two units' positions, not from the muzzle: atan2(-3, 20) is
        // about -8.5 degrees.
        expectRotation(bullet.transform(), {0, std::atan2(0.0f - 3.0f, 10.0f + 10.0f) * 57.29578f, 0});
        auto& pm = *bullet.getComponent<ProjectileMovement>();
        expectNear(pm.targetpos, {-10, 3, 0});
        EXPECT_EQ(pm.attackerName, "c0");
        EXPECT_EQ(pm.targetName, "e2");
        EXPECT_EQ(pm.weaponId, "W7");
        EXPECT_EQ(pm.weaponSlot, 1);
        EXPECT_EQ(pm.numHit, 5);
        EXPECT_FLOAT_EQ(pm.interval, 0.5f);
        EXPECT_FALSE(pm.isArtillery || pm.isCallArtillery || pm.isAntiAir);

        for (int i = 0; i < 200 && local.messages.empty(); ++i) local.frames(1);
        // The message puts the slot before the hits, the reverse of the payload: 05_1 comes back
        // as 1_5.
        EXPECT_EQ(local.values(), (std::vector<std::string>{"ProjectileHit:c0_e2_W7_1_5_0.5"}));
    }
}

// The payload asks for slot 1 and the unit has only cpos0. The shot must then start at the unit
// itself, not at another slot's point.
TEST_F(Attack, EnemyShotWithoutAShootingPointLeavesFromTheUnitWithTheFlashTurnedTheOtherWay) {
    unit("c0", {10, 0, 0});
    GameObject& e2 = unit("e2", {-10, 3, 0}, 0); // a point for slot 0 only
    comm->startShoot("e2_c0_W1_1_1_7.62_0.2|mg01.wav");
    GameObject& flash = only("MuzzleFlash_mg");
    expectNear(flash.transform().position(), e2.transform().position());
    expectRotation(flash.transform(), {0, 90, 0});
    expectNear(only("Bullet_mg").transform().position(), e2.transform().position());
}

TEST_F(Attack, ShotsWithABadPayloadOrAMissingUnitMakeNothing) {
    unit("c0", {10, 0, 0}, 1);
    unit("e2", {-10, 3, 0});
    struct Case {
        const char* command;
        const char* payload;
    };
    for (const Case& c : {Case{"startShoot", "c0_e2_W7_3_1_12.7_0.5"},          // no sound
                          Case{"startShoot", "c0_e2_W7_x_1_12.7_0.5|gun01.wav"},  // numHit
                          Case{"startShoot", "c0_e2_W7_3_1_big_0.5|gun01.wav"},   // size
                          Case{"startShoot", "c0_e2_W7_3_1_12.7|gun01.wav"},      // no interval
                          Case{"startShoot", "c0_e2_W7_3_1_12.7_1e39|gun01.wav"}, // beyond a float
                          Case{"startShoot", "c0_e9_W7_3_1_12.7_0.5|gun01.wav"},  // no such target
                          Case{"startShoot", "c5_e2_W7_3_1_12.7_0.5|gun01.wav"},  // no such attacker
                          Case{"startUnitArtilleryShoot", "c0_e2_W3_1_1_0.5"},
                          Case{"startUnitArtilleryShoot", "c0_e2_W3_1_one_0.5|cannon01.wav"},
                          Case{"startUnitArtilleryShoot", "c0_e9_W3_1_1_0.5|cannon01.wav"},
                          Case{"startInfantryGun", "c0_e2_W3_1_1_x|gun01.wav"},
                          Case{"startInfantryGun", "c0_all_W3_1_1_0.5|gun01.wav"}}) { // no "all" form
        SCOPED_TRACE(std::string(c.command) + " " + c.payload);
        // Cleared for each case, so that an error logged by an earlier one cannot pass for this
        // one.
        stage.log.clear();
        const std::size_t before = stage.scene().objects().size();
        stage.command(c.command, c.payload);
        EXPECT_TRUE(stage.log.hasError(c.command));
        // An equal object count shows that the payload was refused before anything was created,
        // not even a flash without its bullet.
        EXPECT_EQ(stage.scene().objects().size(), before);
    }
    // Leaves time for a message that a stray effect might still send.
    stage.frames(100);
    EXPECT_TRUE(stage.messages.empty());
}

// ---- Lobbed shells --------------------------------------------------------------------------------

TEST_F(Attack, UnitArtilleryAtAllAimsAtTheOtherSidesCentreAndReportsAll) {
    struct Case {
        const char* attacker;
        const char* centre;
    };
    // The side comes from the attacker's name, so the same payload aims at the enemy's centre for
    // c2 and at the player's for e2.
    for (const Case& c : {Case{"c2", "EnemyCenter"}, Case{"e2", "PlayerCenter"}}) {
        SCOPED_TRACE(c.attacker);
        StageHarness local;
        AndroidCommunicator* ac = local.scene().findObjectOfType<AndroidCommunicator>();
        const bool player = c.attacker[0] == 'c';
        GameObject& gun = unit(c.attacker, {player ? 20.0f : -20.0f, 0, 0}, 2);
        const Vec3 muzzle = gun.transform().find("cpos2")->position();

        // This payload has no size field: after the weapon come 4 hits, slot 2 and the interval.
        ac->startUnitArtilleryShoot(std::string(c.attacker) + "_all_W3_04_2_1.50|cannon01.wav");
        EXPECT_FALSE(local.log.hasError());
        GameObject& dust = only("DustOnGround");
        // The quarter turn about x makes the offset (0, -1, -1.5) in the world: the dust lies one
        // unit below the muzzle and 1.5 towards the negative z side.
        expectNear(dust.transform().position(), muzzle + eulerToQuat({90, 0, 0}) * Vec3(0, -1.5f, 1));
        GameObject& shell = only("UnitArtillery");
        expectNear(shell.transform().position(), muzzle);
        auto& pl = *shell.getComponent<Projectilelauncher>();
        expectNear(pl.targetpos, local.require(c.centre).transform().position());
        EXPECT_FLOAT_EQ(pl._angle, 30);
        EXPECT_FLOAT_EQ(pl._speed, 2.02f);
        EXPECT_EQ(pl.type, Projectilelauncher::artillery);
        EXPECT_EQ(pl.attackerName, c.attacker);
        EXPECT_EQ(pl.targetName, "all");
        EXPECT_EQ(shell.getComponent<AudioLoader>()->filename, "cannon01.wav");

        for (int i = 0; i < 600 && local.messages.empty(); ++i) local.frames(1);
        // Again slot before hits, so 04_2 returns as 2_4, and "all" stays in the place of a target
        // name.
        EXPECT_EQ(local.values(), (std::vector<std::string>{"ProjectileHit:" + std::string(c.attacker) + "_all_W3_2_4_1.5"}));
    }
}

// The unit does have a point for slot 0, the slot in the payload, so a shell starting at the unit
// shows that this command leaves the point aside. It also makes the same UnitArtillery object as
// the artillery command, told apart by its type, angle and speed, and raises no dust.
TEST_F(Attack, InfantryGunLobsSteeplyFromTheUnitItself) {
    GameObject& c1 = unit("c1", {15, 0, 0}, 0);
    unit("e1", {-15, 0, 0});
    comm->startInfantryGun("c1_e1_IG_2_0_0.3|gun01.wav");
    EXPECT_FALSE(stage.log.hasError());
    EXPECT_TRUE(made("DustOnGround").empty());
    GameObject& shell = only("UnitArtillery");
    expectNear(shell.transform().position(), c1.transform().position()); // not the shooting point
    auto& pl = *shell.getComponent<Projectilelauncher>();
    EXPECT_FLOAT_EQ(pl._angle, 65);
    EXPECT_FLOAT_EQ(pl._speed, 2.2f);
    EXPECT_EQ(pl.type, Projectilelauncher::infantryGun);
    expectNear(pl.targetpos, {-15, 0, 0});
    EXPECT_EQ(pl.weaponId, "IG");
    EXPECT_EQ(pl.numHit, 2);
    EXPECT_EQ(pl.weaponSlot, 0);
    EXPECT_FLOAT_EQ(pl.interval, 0.3f);
    awaitMessages(1);
    EXPECT_EQ(stage.values(), (std::vector<std::string>{"ProjectileHit:c1_e1_IG_0_2_0.3"}));
}

// ---- Mortars --------------------------------------------------------------------------------------

TEST_F(Attack, MortarFireIsMirroredForTheEnemyOnly) {
    GameObject& c0 = unit("c0", {10, 0, 0}, 1);
    GameObject& e0 = unit("e0", {-10, 0, 0});
    comm->startMortarAttack("c0_1");
    GameObject& ours = only("MortarFire");
    expectNear(ours.transform().position(), c0.transform().find("cpos1")->position());
    expectNear(ours.transform().localScale(), {1, 1, 1});
    expectRotation(*ours.transform().find("Smoke"), {-65, -90, 90}); // the template's way
    // Renamed so that only() finds just the enemy's fire below.
    ours.name = "done";

    comm->startMortarAttack("e0_1");
    GameObject& theirs = only("MortarFire");
    expectNear(theirs.transform().position(), e0.transform().position()); // no point for slot 1
    // The mirroring is a scale of -1 in x. The child effects are turned too, with the signs of
    // their y and z angles swapped.
    expectNear(theirs.transform().localScale(), {-1, 1, 1});
    expectRotation(*theirs.transform().find("Smoke"), {-65, 90, -90});
    expectRotation(*theirs.transform().find("Explosion"), {-65, 90, -90});

    stage.command("startMortarAttack", "e0_x");
    EXPECT_TRUE(stage.log.hasError("startMortarAttack"));
}

// Repeats the hit with five seeds, because the landing point is random and one draw would say
// little about its range. All but the last hit are destroyed before a frame runs, so a single
// relay is left to report.
TEST_F(Attack, MortarHitLandsNearTheTargetAndItsRelayReportsOnce) {
    unit("c0", {10, 0, 0});
    unit("e1", {-10, 2, 4});
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        // Seeding just before the command makes each landing point the same on each run.
        Random::seed(seed);
        comm->startMortarHit("c0_e1_M81");
        auto hits = made("MortarHit");
        ASSERT_FALSE(hits.empty());
        GameObject& hit = *hits.back();
        // Takes this hit out of the next search by name.
        hit.name = "seen";
        expectRotation(hit.transform(), {-90, 0, 0});
        // (rx, ry) within 3 of the target, then 0.5 down (own -z under that rotation).
        const Vec3 p = hit.transform().position();
        EXPECT_GE(p.x, -13.0f);
        EXPECT_LE(p.x, -7.0f);
        // The target's y is 2, the random part adds -3 to 3 and the drop takes 0.5 off, which
        // gives -1.5 to 4.5. In x there is no drop, so the range is -10 plus or minus 3.
        EXPECT_GE(p.y, 2 - 3.5f - 1e-4f);
        EXPECT_LE(p.y, 2 + 2.5f + 1e-4f);
        EXPECT_NEAR(p.z, 4, 1e-4f);
        auto& relay = *hit.getComponent<setNextAudio>();
        EXPECT_EQ(relay.attackerName, "c0");
        EXPECT_EQ(relay.targetName, "e1");
        EXPECT_EQ(relay.weaponId, "M81");
        if (seed != 5u) destroy(hit);
    }
    // Waits for two messages though one is expected, so all 400 frames run and a second report
    // would show.
    awaitMessages(2, 400);
    EXPECT_EQ(stage.values(), (std::vector<std::string>{"MortarHit:c0_e1_M81"}));
}

// ---- Grenades and rockets -------------------------------------------------------------------------

TEST_F(Attack, GrenadeShowsTheItemPictureOrTheDefaultAndReportsWhereItLands) {
    GameObject& c0 = unit("c0", {10, 0, 0});
    unit("e1", {-5, 0, 0});
    comm->startThrowGrenade("c0_e1_pineapple");
    GameObject& g = only("Grenade");
    expectNear(g.transform().position(), c0.transform().position());
    EXPECT_EQ(g.getComponentInChildren<SpriteRenderer>()->sprite->name, "ItemImage/pineapple");
    auto& l = *g.getComponent<launcher>();
    expectNear(l.targetpos, {-5, 0, 0});
    EXPECT_EQ(l.attackerName, "c0");
    EXPECT_EQ(l.targetName, "e1");
    // The first grenade stays in flight under another name while the second is looked up.
    g.name = "first";

    comm->startThrowGrenade("c0_e1_nosuchitem");
    // An item without a picture is no error: the grenade is still thrown with the default one, and
    // both grenades report.
    EXPECT_EQ(only("Grenade").getComponentInChildren<SpriteRenderer>()->sprite->name, "ItemImage/default");
    EXPECT_FALSE(stage.log.hasError());

    awaitMessages(2, 600);
    EXPECT_EQ(stage.values(), (std::vector<std::string>{"ThrowGrenadeHit:c0_e1", "ThrowGrenadeHit:c0_e1"}));
}

TEST_F(Attack, RocketFliesFromTheAttackerWithTheLaunchSoundAndReports) {
    GameObject& c0 = unit("c0", {10, 0, 0}, 0);
    unit("e1", {-12, 1, 0});
    Audio* sounds = stage.require("AudioObject").getComponent<Audio>();
    ASSERT_TRUE(sounds && sounds->source);
    // Counted before the launch, so the check below sees the one voice that the rocket adds,
    // whatever was there already.
    const int voices = sounds->source->voiceCount();
    comm->startRocketLaunch("c0_e1");
    GameObject& rocket = only("Rocket");
    expectNear(rocket.transform().position(), c0.transform().position());
    auto& rm = *rocket.getComponent<RocketMovement>();
    expectNear(rm.targetpos, {-12, 1, 0});
    EXPECT_EQ(rm.attackerName, "c0");
    EXPECT_EQ(rm.targetName, "e1");
    EXPECT_EQ(sounds->source->voiceCount(), voices + 1);
    awaitMessages(1);
    EXPECT_EQ(stage.values(), (std::vector<std::string>{"RocketHit:c0_e1"}));

    // A stage without its sound player still launches and reports the rocket.
    destroy(stage.require("AudioObject"));
    stage.frames(1);
    stage.command("startRocketLaunch", "c0_e1");
    EXPECT_FALSE(stage.log.hasError());
    // The total includes the first rocket's message, so this waits for one more.
    awaitMessages(2);
    EXPECT_EQ(stage.messages.size(), 2u);
}

// ---- Slash, mines, big explosion, barrages ----------------------------------------------------------

TEST_F(Attack, MeleeSlashAppearsOnTheOpponentsSideOfTheUnit) {
    GameObject& c0 = unit("c0", {10, 0, 0});
    GameObject& e0 = unit("e0", {-10, 0, 0});
    const Quat tilt = eulerToQuat({25, 0, 0});
    comm->startMeleeSlash("c0");
    GameObject& s = only("Slash");
    expectRotation(s.transform(), {25, 0, 0});
    // The offset turns with the unit's tilt: (-3, 0, -1) becomes about (-3, 0.42, -0.91), towards
    // the enemy's side at negative x. For the enemy the x part changes sign.
    expectNear(s.transform().position(), c0.transform().position() + tilt * Vec3(-3, 0, -1));
    comm->startMeleeSlash("e0");
    GameObject& so = only("Slash_o");
    expectNear(so.transform().position(), e0.transform().position() + tilt * Vec3(3, 0, -1));
    // The enemy's slash has a name of its own, so the count of the first kind is still one.
    EXPECT_EQ(made("Slash").size(), 1u);

    stage.command("startMeleeSlash", "c8");
    EXPECT_TRUE(stage.log.hasError("c8"));
    // A slash is for show only: no message may follow, even after its frames have run.
    stage.frames(100);
    EXPECT_TRUE(stage.messages.empty());
}

// The blast takes over the mine's position but stands unrotated. The mine is gone as soon as the
// command returns, without a frame in between, so naming it again is an error that logs the name.
TEST_F(Attack, MineExplosionBlowsUpTheNamedMine) {
    GameObject& mine = instantiate("mine", {3, -1, 2}, Quat(1, 0, 0, 0));
    mine.name = "mine7";
    stage.command("mineExplosion", "mine7");
    EXPECT_FALSE(stage.object("mine7"));
    GameObject& blast = only("WFXMR_ExplosiveSmokeGround Big");
    expectNear(blast.transform().position(), {3, -1, 2});
    expectRotation(blast.transform(), {0, 0, 0});

    stage.command("mineExplosion", "mine7");
    EXPECT_TRUE(stage.log.hasError("mine7"));
}

// One payload has an underscore and the other has none; in both the id is the first five
// characters, cs006 and cs007. An id without an underscore is therefore taken whole.
TEST_F(Attack, BigExplosionAtTheEnemyCentreCarriesTheIdUpToItsFirstUnderscore) {
    for (const char* payload : {"cs006_x", "cs007"}) {
        comm->startBigExplosion(payload);
        auto blasts = made("ArtilleryHit_BIG");
        ASSERT_FALSE(blasts.empty());
        GameObject& blast = *blasts.back();
        // Takes the blast out of the way of the next payload's search.
        blast.name = "seen";
        expectNear(blast.transform().position(), stage.require("EnemyCenter").transform().position());
        expectRotation(blast.transform(), {-90, 0, 0});
        EXPECT_EQ(blast.getComponent<CSBigExplosionHit>()->csid, std::string(payload).substr(0, 5));
    }
}

// The three commands differ in how they return their identifiers: the called artillery swaps them,
// c3_W9 becoming W9_c3, while the anti-air fire keeps their order and the plain barrage passes its
// single value through.
TEST_F(Attack, BarragesSendOneMessagePerShell) {
    struct Case {
        const char* command;
        const char* value;
        const char* message;
    };
    for (const Case& c : {Case{"startArtilleryShoot", "X42", "ArtilleryHit:X42"},
                          Case{"startCallArtilleryShoot", "c3_W9", "CallArtilleryHit:W9_c3"},
                          Case{"startAntiAirShoot", "c3_W9", "AntiAirHit:c3_W9"}}) {
        SCOPED_TRACE(c.command);
        StageHarness local;
        local.command(c.command, c.value);
        for (int i = 0; i < 600 && local.messages.size() < 10; ++i) local.frames(1);
        // The loop above stops at the tenth message; these frames would bring out an eleventh.
        local.frames(100);
        EXPECT_EQ(local.values(), std::vector<std::string>(10, c.message));
        EXPECT_FALSE(local.log.hasError());
    }
}

} // namespace
} // namespace gv::test
