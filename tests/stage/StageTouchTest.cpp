// Touches on the battle stage: "pick:" when a touch begins on a unit object, "check:" once per
// hold that passes 30 frames over one, the selection and the target arrow.
#include "effects/pick.hpp"
#include "stage/StageFixture.hpp"
#include "stage/StageTouch.hpp"

#include "platform/backend/physics_world.hpp"
#include "platform/components/physics.hpp"

namespace gv::test {
namespace {

class StageTouchTest : public ::testing::Test {
protected:
    StageTouchTest() {
        stage.command("deployUnit", StageHarness::point(400, 250) + "|0,pz4,0,24_61,89_121,0");
        stage.command("deployUnit", StageHarness::point(900, 250) + "|0,tiger,1,20_38,89_132,0");
        stage.command("deployUnit", StageHarness::point(1100, 250) + "|1,tiger,1,20_38,89_132,0");
        stage.messages.clear();
    }
    // The pixel over the middle of a unit object.
    Vec2 over(const std::string& unit) {
        const Vec3 s = stage.camera().worldToScreenPoint(stage.require(unit).transform().position());
        return {s.x, s.y};
    }
    // A pixel where the ray meets only the ground.
    static Vec2 ground() { return {640, 600}; }
    void down(Vec2 p) { stage.engine.input().queuePointer(0, PointerAction::Down, p); stage.frames(1); }
    void move(Vec2 p) { stage.engine.input().queuePointer(0, PointerAction::Move, p); stage.frames(1); }
    void up(Vec2 p) { stage.engine.input().queuePointer(0, PointerAction::Up, p); stage.frames(1); }
    bool outlined(const std::string& unit) {
        return stage.renderer(unit).material == stage.engine.resources().material("Material/OutlineMaterial");
    }
    Vec3 arrowOver(const std::string& unit) {
        return stage.require(unit).transform().position() + stage.require("arrowSprite").transform().up() * 5.0f;
    }

    StageHarness stage;
};

} // namespace

TEST_F(StageTouchTest, TapOnAUnitPicksAndSelectsOnlyIt) {
    ASSERT_TRUE(stage.require("StageTouch").getComponent<StageTouch>()); // the stage carries it
    stage.command("selectUnit", "e1");
    down(over("e0"));
    up(over("e0"));
    EXPECT_EQ(stage.values(), (std::vector<std::string>{"pick:e0"}));
    EXPECT_TRUE(outlined("e0"));
    EXPECT_FALSE(outlined("e1"));
    EXPECT_FALSE(outlined("c0"));
    expectNear(stage.require("arrowSprite").transform().position(), arrowOver("e0"));

    // A player's unit is picked the same way; the ground is no unit and changes nothing.
    auto hit = stage.scene().physics().raycast(stage.camera().screenPointToRay({ground().x, ground().y, 0}), Physics::kInfinity);
    ASSERT_TRUE(hit);
    ASSERT_EQ(hit->gameObject().name, "Ground");
    down(over("c0"));
    up(over("c0"));
    down(ground());
    up(ground());
    EXPECT_EQ(stage.values(), (std::vector<std::string>{"pick:e0", "pick:c0"}));
    EXPECT_TRUE(outlined("c0"));
    EXPECT_FALSE(outlined("e0"));
    expectNear(stage.require("arrowSprite").transform().position(), arrowOver("c0"));
    EXPECT_FALSE(stage.log.hasError());
}

TEST_F(StageTouchTest, HoldSendsCheckInItsThirtyFirstFrameOncePerHold) {
    auto& touch = *stage.require("StageTouch").getComponent<StageTouch>();
    for (int hold = 0; hold < 2; ++hold) {
        down(over("e1"));
        EXPECT_EQ(stage.values().back(), "pick:e1");
        stage.frames(29); // 30 frames held
        EXPECT_EQ(stage.values().back(), "pick:e1");
        stage.frames(1);
        EXPECT_EQ(stage.values().back(), "check:e1");
        EXPECT_TRUE(touch.pressing);
        stage.frames(40); // holding longer sends nothing more
        up(over("e1"));
        EXPECT_EQ(touch.timePressed, 0);
        EXPECT_FALSE(touch.pressing);
        EXPECT_EQ(stage.values().size(), 2u * (hold + 1)) << hold;
    }
    EXPECT_EQ(stage.values(), (std::vector<std::string>{"pick:e1", "check:e1", "pick:e1", "check:e1"}));
}

TEST_F(StageTouchTest, LongPressLooksUnderThePointerAtItsThirtyFirstFrameOnly) {
    // Begun on the ground, dragged onto a unit before the 31st frame: "check:" for that unit only.
    down(ground());
    stage.frames(10);
    move(over("c0"));
    stage.frames(19); // frame 31 of the hold
    EXPECT_EQ(stage.values(), (std::vector<std::string>{"check:c0"}));
    expectNear(stage.require("arrowSprite").transform().position(), arrowOver("c0"));
    EXPECT_FALSE(outlined("c0")); // a long press selects nothing
    up(over("c0"));

    // The 31st frame over the ground: handled, nothing sent, and not looked for again in this hold.
    stage.messages.clear();
    down(ground());
    stage.frames(30);
    move(over("e0"));
    stage.frames(40);
    up(over("e0"));
    EXPECT_TRUE(stage.values().empty());
}

TEST_F(StageTouchTest, BothTouchBehavioursReportOneTouchTwice) {
    // The general touch report also names colliders that are no units.
    stage.require("StageTouch").addComponent<pick>();
    down(over("e0"));
    up(over("e0"));
    down(ground());
    up(ground());
    EXPECT_EQ(stage.values(), (std::vector<std::string>{"pick:e0", "pick:e0", "pick:Ground"}));
}

TEST_F(StageTouchTest, SpaceKeyStartsTheBigExplosion) {
    stage.engine.input().queueKey("space", true);
    stage.frames(1);
    stage.engine.input().queueKey("space", false);
    stage.frames(1);
    GameObject* blast = stage.object("ArtilleryHit_BIG");
    ASSERT_TRUE(blast);
    expectNear(blast->transform().position(), stage.require("EnemyCenter").transform().position());
}

} // namespace gv::test
