// Scripted motions of a unit's SpriteAnimator on the battle stage, frame by frame at 0.02 s per
// frame: the walks (in front of a unit and back, out to lay a mine and back) and the two bombing
// motions of a plane with the bombs they release.
#include "animation/SpriteAnimator.hpp"
#include "effects/Drop.hpp"
#include "effects/dropToTarget.hpp"
#include "platform/components/audio.hpp"
#include "platform/core/random.hpp"
#include "stage/StageFixture.hpp"
#include "support/SceneObjects.hpp"

#include <set>

namespace gv::test {
namespace {

class Motion : public ::testing::Test {
protected:
    /// A unit object as the deployment leaves it: tilted 25 degrees, its start recorded.
    GameObject& unit(const std::string& name, const Vec3& at) {
        GameObject& u = instantiate("unitSprite", at, eulerToQuat({25, 0, 0}));
        u.name = name;
        u.tag = startsWith(name, "e") ? "enemy" : "unit";
        u.getComponent<SpriteAnimator>()->originalPosition = at;
        u.getComponent<SpriteRenderer>()->sortingOrder = 4;
        return u;
    }
    static SpriteAnimator& animator(GameObject& u) { return *u.getComponent<SpriteAnimator>(); }
    /// World x of the unit after each of the next n frames.
    std::vector<float> trackX(GameObject& u, int n) {
        std::vector<float> xs;
        for (int i = 0; i < n; ++i) {
            stage.frames(1);
            xs.push_back(u.transform().position().x);
        }
        return xs;
    }
    struct Release {
        ObjectRef bomb;
        Vec3 at;          // where the bomb stood in the frame it was made
        bool mirrored;    // its sprite
        bool last;        // Drop.isLast
        std::string attacker, target; // Drop's names
        std::int32_t weaponIndex;
    };
    /// Runs n frames and lists every object named `name` made meanwhile, in order.
    std::vector<Release> releases(const std::string& name, int n) {
        std::vector<Release> out;
        std::set<std::uint64_t> seen;
        for (GameObject* o : objectsNamed(name)) seen.insert(o->id());
        for (int i = 0; i < n; ++i) {
            stage.frames(1);
            for (GameObject* o : objectsNamed(name))
                if (seen.insert(o->id()).second) {
                    auto* drop = o->getComponent<Drop>();
                    out.push_back({o, o->transform().position(), o->getComponentInChildren<SpriteRenderer>()->flipX, drop && drop->isLast,
                                   drop ? drop->attackerName : "", drop ? drop->targetName : "",
                                   drop ? drop->weaponIndex : -1});
                }
        }
        return out;
    }
    std::vector<GameObject*> objectsNamed(const std::string& name) { return gv::test::objectsNamed(stage.scene(), name); }

    StageHarness stage;
};

// ---- Walks ----------------------------------------------------------------------------------------

TEST_F(Motion, MoveToGuardStandsFiveUnitsLeftOfTheTargetAndMoveBackReturnsToTheDeploymentPoint) {
    GameObject& c0 = unit("c0", {20, 1, 2});
    unit("e1", {12, 3, 0});
    const Vec3 start = c0.transform().position();

    stage.command("moveToGuard", "c0_e1_extra");
    EXPECT_FALSE(stage.log.hasError());
    EXPECT_EQ(c0.getComponent<SpriteRenderer>()->sortingOrder, 1);
    // Five equal steps, one per frame (the first inside the command), ending exactly on the point.
    const Vec3 goal(7, 3, 0);
    const float step = glm::distance(start, goal) / 5;
    expectNear(c0.transform().position(), moveTowards(start, goal, step)); // step 1 in the command's frame
    stage.frames(3);
    EXPECT_GT(glm::distance(c0.transform().position(), goal), 0.5f * step);
    stage.frames(1);
    expectNear(c0.transform().position(), goal, 1e-4f);
    stage.frames(10);
    expectNear(c0.transform().position(), goal, 1e-4f);

    // A unit that moved meanwhile still goes back to where it was deployed, depth included.
    c0.transform().translate({0, 0, -3}, Space::World);
    stage.command("moveBackToOrigin", "c0");
    EXPECT_EQ(c0.getComponent<SpriteRenderer>()->sortingOrder, 0);
    stage.frames(4);
    expectNear(c0.transform().position(), start, 1e-4f);
    EXPECT_FALSE(stage.log.hasError());
}

TEST_F(Motion, WalksOutliveCancellingAndEndQuietlyWithTheirUnit) {
    GameObject& c0 = unit("c0", {20, 0, 0});
    unit("e1", {12, 0, 0});
    animator(c0).startMoveToUnit("e1");
    animator(c0).cancelSequences();
    animator(c0).startIdle(); // cancels the loops, not the motion
    stage.frames(4);
    expectNear(c0.transform().position(), {7, 0, 0}, 1e-4f);

    // Destroying the unit mid-walk ends the walk with it.
    animator(c0).startMoveBacktoOrigin();
    destroy(c0);
    stage.frames(6);
    EXPECT_FALSE(stage.object("c0"));
    EXPECT_FALSE(stage.log.hasError());
}

TEST_F(Motion, WalksTowardAMissingObjectDoNothing) {
    GameObject& c0 = unit("c0", {20, 0, 0});
    const Vec3 start = c0.transform().position();
    stage.command("moveToGuard", "c0_e9");
    EXPECT_TRUE(stage.log.hasError("e9"));
    stage.frames(5);
    expectNear(c0.transform().position(), start);
    EXPECT_EQ(c0.getComponent<SpriteRenderer>()->sortingOrder, 4);

    // Without "EnemyCenter" no mine is laid and the unit stays.
    stage.log.clear();
    destroy(stage.require("EnemyCenter"));
    stage.frames(1);
    stage.command("startLayingMine", "c0_landmine");
    EXPECT_TRUE(stage.log.hasError("EnemyCenter"));
    stage.frames(35);
    expectNear(c0.transform().position(), start);
    EXPECT_TRUE(objectsNamed("landmine").empty());

    // A unit that does not exist fails the command.
    stage.log.clear();
    stage.command("moveBackToOrigin", "c7");
    EXPECT_TRUE(stage.log.hasError("c7"));
}

TEST_F(Motion, LayingAMineWalksToAPointNearTheCentreLineDropsTheMineAndWalksBack) {
    stage.require("EnemyCenter").transform().setPosition({-30, 4, 0});
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        Random::seed(seed);
        const std::string mineName = "landmine";
        GameObject& c1 = unit("c1", {18, 0, 1});
        const Vec3 start = c1.transform().position();
        stage.command("startLayingMine", "c1_" + mineName);
        stage.frames(14); // steps 1 to 15: out at the mine point
        const Vec3 point = c1.transform().position();
        EXPECT_TRUE(objectsNamed(mineName).empty());
        // x is a whole number from -2 to 1 itself, y the centre's height plus -5 to 4, z the centre's.
        EXPECT_NEAR(point.x, std::round(point.x), 1e-4f);
        EXPECT_GE(point.x, -2.0f - 1e-4f);
        EXPECT_LE(point.x, 1.0f + 1e-4f);
        EXPECT_NEAR(point.y - 4, std::round(point.y - 4), 1e-4f);
        EXPECT_GE(point.y, -1.0f - 1e-4f);
        EXPECT_LE(point.y, 8.0f + 1e-4f);
        EXPECT_NEAR(point.z, 0, 1e-4f);

        stage.frames(1); // step 16 drops the mine where the unit stands and turns back
        auto mines = objectsNamed(mineName);
        ASSERT_EQ(mines.size(), 1u);
        expectNear(mines[0]->transform().position(), point, 1e-4f);
        auto* sr = mines[0]->getComponent<SpriteRenderer>();
        ASSERT_TRUE(sr && sr->sprite);
        EXPECT_EQ(sr->sprite->name, mineName);

        stage.frames(14); // steps 17 to 30: back at the start
        expectNear(c1.transform().position(), start, 1e-3f);
        stage.frames(5);
        expectNear(c1.transform().position(), start, 1e-3f);

        // The host later blows it up by its name.
        stage.command("mineExplosion", mineName);
        EXPECT_TRUE(objectsNamed(mineName).empty());
        EXPECT_FALSE(stage.log.hasError());
        destroy(c1);
        stage.frames(1);
    }
}

TEST_F(Motion, AMineWhosePictureIsMissingIsStillLaidUnderItsName) {
    GameObject& c0 = unit("c0", {10, 0, 0});
    animator(c0).startLayMine("nosuchpicture");
    stage.frames(16);
    auto mines = objectsNamed("nosuchpicture");
    ASSERT_EQ(mines.size(), 1u);
    EXPECT_TRUE(mines[0]->getComponent<SpriteRenderer>()->sprite); // the template's own picture
    EXPECT_TRUE(stage.log.hasError("nosuchpicture"));
}

// ---- Bombing runs ---------------------------------------------------------------------------------

TEST_F(Motion, BombingRunOfFiveBombsReleasesOnePerStepPastTheCentreLineAndTheLastReports) {
    Random::seed(11);
    GameObject& plane = unit("c3", {10, 10, 0});
    unit("e1", {-20, 0, 0});
    stage.command("startBombingMotion", "c3_e1_05_5");
    EXPECT_FALSE(stage.log.hasError());
    EXPECT_FLOAT_EQ(plane.transform().position().x, 7); // the first move inside the command

    // Each step waits 1/30 s (two frames); 50 steps take 100 frames.
    std::vector<Release> bombs = releases("DropBomb", 99);
    ASSERT_EQ(bombs.size(), 5u);
    const std::vector<float> xs = {-2, -5, -8, -11, -14};
    for (std::size_t i = 0; i < bombs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(bombs[i].at.x, xs[i], 1e-4f);
        EXPECT_NEAR(bombs[i].at.y, 10, 1e-4f);
        // Moved along z by the target's z plus a whole number from -5 to 4.
        EXPECT_NEAR(bombs[i].at.z, std::round(bombs[i].at.z), 1e-4f);
        EXPECT_GE(bombs[i].at.z, -5.0f);
        EXPECT_LE(bombs[i].at.z, 4.0f);
    }
    // Only the last bomb carries the names.
    for (std::size_t i = 0; i < bombs.size(); ++i) {
        EXPECT_EQ(bombs[i].last, i == 4) << i;
        EXPECT_EQ(bombs[i].attacker, i == 4 ? "c3" : "") << i;
    }
    EXPECT_NEAR(plane.transform().position().x, 10, 1e-3f); // flew back in from x = 82

    // The last bomb reports when it meets the ground, with the weapon index as a number.
    for (int i = 0; i < 400 && stage.messages.empty(); ++i) stage.frames(1);
    EXPECT_EQ(stage.values(), (std::vector<std::string>{"DropBombHit:c3_e1_5"}));
    stage.frames(200);
    EXPECT_EQ(stage.messages.size(), 1u);
}

TEST_F(Motion, BombingRunPathJumpsBehindTheStartHalfway) {
    GameObject& plane = unit("c3", {10, 10, 0});
    unit("e1", {-20, 0, 0});
    animator(plane).startBombing("c3", "e1", "0", "1");
    std::vector<float> path = {plane.transform().position().x};
    for (int step = 1; step < 50; ++step) {
        stage.frames(2);
        path.push_back(plane.transform().position().x);
    }
    EXPECT_NEAR(path[25], 10 - 3 * 26, 1e-4f); // the 26th move, just before the jump
    stage.frames(2);
    EXPECT_NEAR(plane.transform().position().x, 10, 1e-4f);
    EXPECT_NEAR(path[26], 82 - 3, 1e-4f);       // 72 behind the start, then one move
    expectNear(plane.transform().eulerAngles(), {25, 0, 0}); // a level run keeps the rotation
    EXPECT_TRUE(objectsNamed("DropBomb").empty()); // no bombs: nothing falls
}

TEST_F(Motion, SingleBombFallsOverTheTargetAndEnemyRunsAreMirrored) {
    // The window is 3 units either side of the target, both ends included: from these starts the
    // plane passes 3.5 and 4 units short of it on one step and well inside on the next.
    const std::pair<float, float> windows[] = {{10.5f, -19.5f}, {11, -19}};
    for (auto [startX, releaseX] : windows) {
        SCOPED_TRACE(startX);
        GameObject& plane = unit("c3", {startX, 10, 0});
        unit("e1", {-20, 0, 0});
        animator(plane).startBombing("c3", "e1", "1", "2");
        std::vector<Release> bombs = releases("DropBomb", 99);
        ASSERT_EQ(bombs.size(), 1u);
        EXPECT_NEAR(bombs[0].at.x, releaseX, 1e-4f);
        destroy(plane);
        destroy(stage.require("e1"));
        for (auto* b : objectsNamed("DropBomb")) destroy(*b);
        stage.frames(1);
    }
    {
        GameObject& plane = unit("c3", {10, 10, 0});
        unit("e1", {-20, 0, 0});
        animator(plane).startBombing("c3", "e1", "1", "2");
        std::vector<Release> bombs = releases("DropBomb", 99);
        ASSERT_EQ(bombs.size(), 1u);
        EXPECT_NEAR(bombs[0].at.x, -17, 1e-4f); // the first x within 3 of -20
        EXPECT_TRUE(bombs[0].last);
        EXPECT_EQ(bombs[0].attacker, "c3");
        EXPECT_EQ(bombs[0].target, "e1");
        EXPECT_EQ(bombs[0].weaponIndex, 2);
        destroy(plane);
        destroy(stage.require("e1"));
        stage.frames(1);
    }
    // An enemy plane flies toward +x, releases past x > 0, mirrors its bombs and aims them at the
    // target's depth exactly.
    GameObject& plane = unit("e2", {-10, 10, 0});
    unit("c0", {20, 0, 2.7f});
    animator(plane).startBombing("e2", "c0", "3", "4");
    std::vector<Release> bombs = releases("DropBomb", 99);
    ASSERT_EQ(bombs.size(), 3u);
    const std::vector<float> xs = {2, 5, 8};
    for (std::size_t i = 0; i < bombs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(bombs[i].at.x, xs[i], 1e-4f);
        EXPECT_NEAR(bombs[i].at.z, 2, 1e-4f);
        EXPECT_TRUE(bombs[i].mirrored);
    }
    EXPECT_NEAR(plane.transform().position().x, -10, 1e-3f);
}

TEST_F(Motion, BombingRunsThatCannotStartDoNothing) {
    GameObject& plane = unit("c3", {10, 10, 0});
    unit("e1", {-20, 0, 0});
    for (const char* payload : {"c3_e1_1_x", "c3_e9_1_5", "c3_e1_1_"}) {
        SCOPED_TRACE(payload);
        stage.log.clear();
        stage.command("startBombingMotion", payload);
        EXPECT_TRUE(stage.log.hasError());
        stage.frames(10);
        EXPECT_FLOAT_EQ(plane.transform().position().x, 10);
    }
    stage.log.clear();
    stage.command("startBombingMotion", "c3_e1_1"); // no bombs field
    EXPECT_TRUE(stage.log.hasError("bombs"));
    EXPECT_TRUE(objectsNamed("DropBomb").empty());
}

// ---- Dive bombing ---------------------------------------------------------------------------------

TEST_F(Motion, DiveReleasesOneBombPastTheCentreLineAndEndsLevelAtItsStart) {
    GameObject& plane = unit("c3", {10, 10, 0});
    unit("e1", {-20, 0, 0});
    const Vec3 start = plane.transform().position();
    stage.command("startDiveBombingMotion", "c3_e1_07");
    EXPECT_TRUE(stage.log.contains("0-->c3:(" + formatNumber(start.x) + ", " + formatNumber(start.y) + ", " +
                                   formatNumber(start.z) + ")"));
    EXPECT_GT(plane.getComponent<AudioSource>()->voiceCount(), 0); // the pass-by sound
    expectNear(plane.transform().eulerAngles(), {25, 0, 10});
    EXPECT_LT(plane.transform().position().y, start.y); // diving

    std::vector<Release> bombs = releases("DiveBomb", 99);
    ASSERT_EQ(bombs.size(), 1u);
    EXPECT_LT(bombs[0].at.x, 0);
    EXPECT_GT(bombs[0].at.x, -3); // made where the plane stood at its first step past the line
    EXPECT_FALSE(bombs[0].mirrored);
    expectNear(plane.transform().position(), start, 1e-3f);
    expectNear(plane.transform().eulerAngles(), {25, 0, 0});

    for (int i = 0; i < 300 && stage.messages.empty(); ++i) stage.frames(1);
    EXPECT_EQ(stage.values(), (std::vector<std::string>{"DiveBombHit:c3_e1_07"}));
}

TEST_F(Motion, EnemyDiveIsMirroredAndAPlaneThatNeverCrossesReleasesNothing) {
    GameObject& enemy = unit("e2", {-10, 10, 0});
    unit("c0", {20, 0, 0});
    animator(enemy).startDiveBomb("e2", "c0", "1");
    expectNear(enemy.transform().eulerAngles(), {25, 0, -10});
    std::vector<Release> bombs = releases("DiveBomb", 99);
    ASSERT_EQ(bombs.size(), 1u);
    EXPECT_GT(bombs[0].at.x, 0);
    EXPECT_LT(bombs[0].at.x, 3);
    EXPECT_TRUE(bombs[0].mirrored);
    expectNear(enemy.transform().position(), {-10, 10, 0}, 1e-3f);

    // 26 dive steps of under 3 units cannot carry a plane from x = 200 across the line.
    GameObject& far = unit("c5", {200, 10, 0});
    animator(far).startDiveBomb("c5", "e2", "1");
    EXPECT_TRUE(releases("DiveBomb", 99).empty());
    expectNear(far.transform().position(), {200, 10, 0}, 1e-3f);

    // Without its attacker object the dive does nothing.
    stage.log.clear();
    animator(far).startDiveBomb("c9", "e2", "1");
    EXPECT_TRUE(stage.log.hasError("c9"));
    stage.frames(10);
    expectNear(far.transform().position(), {200, 10, 0}, 1e-3f);
}

} // namespace
} // namespace gv::test
