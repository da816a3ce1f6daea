// Scripted motions of a unit's SpriteAnimator on the battle stage, frame by frame at 0.02 s per
// frame: the walks (in front of a unit and back, out to lay a mine and back) and the two bombing
// motions of a plane with the bombs they release.
#include "animation/SpriteAnimator.hpp"
#include "effects/Drop.hpp"
#include "effects/dropToTarget.hpp"
#include "platform/random.hpp"
#include "stage/StageFixture.hpp"

namespace gv::testing {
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
    std::vector<GameObject*> objectsNamed(const std::string& name) {
        std::vector<GameObject*> out;
        for (auto& o : stage.scene().objects())
            if (o->name == name && !o->pendingDestroy()) out.push_back(o.get());
        return out;
    }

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

} // namespace
} // namespace gv::testing
