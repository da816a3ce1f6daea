// Cutting frame strips and placing shooting points from picture pixels.
#include "animation/AnimatorHelper.hpp"
#include "animation/UnitProperties.hpp"
#include "stage/StageFixture.hpp"

namespace gv::test {
namespace {

TEST(FrameStrips, SquareFramesFromLeftToRightRemainderIgnored) {
    struct Case {
        int w, h;
        std::size_t frames;
    };
    // At 650 x 200 the last 50 pixels are too narrow for a fourth square and are dropped; at 100 x
    // 200 not even one square fits, so the result is empty instead of an error.
    for (const Case& c : {Case{600, 200, 3}, Case{650, 200, 3}, Case{100, 200, 0}, Case{200, 200, 1}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto tex = std::make_shared<Texture>(c.w, c.h);
        const SpriteArray frames = AnimatorHelper::cutStrip(tex, "s");
        ASSERT_EQ(frames.size(), c.frames);
        // Checked outside the loop so that it also covers the 100 x 200 case: the filter is set
        // even when no frame is cut.
        EXPECT_EQ(tex->filterMode, FilterMode::Point);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i]->texture(), tex); // one shared texture
            EXPECT_FLOAT_EQ(frames[i]->x, 200.0f * static_cast<float>(i));
            EXPECT_FLOAT_EQ(frames[i]->y, 0);
            EXPECT_FLOAT_EQ(frames[i]->width, 200);
            EXPECT_FLOAT_EQ(frames[i]->height, 200);
            // The scale equals the frame height, so a frame is 200 / 200 = 1 world unit on each
            // side.
            EXPECT_FLOAT_EQ(frames[i]->pixelsPerUnit, 200);
            EXPECT_EQ(frames[i]->pivot, Vec2(0.5f, 0.5f));
        }
    }
}

TEST(FrameStrips, FromTheImageDatabase) {
    StageHarness stage;
    auto idle = AnimatorHelper::loadImageAsAnimation("sherman_idle");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->size(), 4u);
    // A result can be set and still hold no frames, which callers must tell apart from the false
    // result for "sherman_atk9" below.
    auto narrow = AnimatorHelper::loadImageAsAnimation("narrow_idle");
    ASSERT_TRUE(narrow);
    EXPECT_TRUE(narrow->empty());
    EXPECT_FALSE(AnimatorHelper::loadImageAsAnimation("sherman_atk9"));
}

class ShootingPoints : public ::testing::Test {
protected:
    ShootingPoints() {
        // The position and tilt are both non-zero, so a point placed in world space instead of the
        // unit's local space would show up in the checks.
        unit = &instantiate("unitSprite", {3, 0, 2}, eulerToQuat({25, 0, 0}));
        unit->name = "c0";
        // A 400 x 200 picture at 200 pixels per unit.
        unit->getComponent<SpriteRenderer>()->sprite =
            Sprite::create(std::make_shared<Texture>(400, 200), 0, 0, 400, 200, {0.5f, 0.5f}, 200);
        props = unit->getComponent<UnitProperties>();
    }
    Vec3 point(int i) {
        Transform* t = unit->transform().find("cpos" + std::to_string(i));
        if (!t) throw GameError("test: no cpos" + std::to_string(i));
        return t->localPosition();
    }
    // Declared before the raw pointers and built before the constructor body runs, since the body
    // already creates objects on this stage.
    StageHarness stage;
    GameObject* unit = nullptr;
    UnitProperties* props = nullptr;
};

TEST_F(ShootingPoints, PixelsBecomeLocalPointsMirroredWhenFlipped) {
    // The picture is 2 x 1 units around its centre and pixel y counts down from the top: 350 gives
    // 350 / 200 - 1 = 0.75 and 50 gives 0.5 - 50 / 200 = 0.25. Spaces around an item are accepted.
    props->setShootingPos("350_120_-20", "50_60_ 10 ");
    EXPECT_EQ(props->cx, (std::vector<std::int32_t>{350, 120, -20}));
    EXPECT_EQ(props->cy, (std::vector<std::int32_t>{50, 60, 10}));
    ASSERT_EQ(unit->transform().childCount(), 3u);
    expectNear(point(0), {0.75f, 0.25f, -1});
    expectNear(point(1), {-0.4f, 0.2f, -1});
    expectNear(point(2), {-1.1f, 0.45f, -1}); // 20 pixels left of the left edge
    // The point follows the unit and keeps the 25-degree tilt of its template copy.
    Transform& p0 = *unit->transform().find("cpos0");
    expectNear(p0.position(), unit->transform().transformPoint({0.75f, 0.25f, -1}));
    expectNear(p0.eulerAngles(), {25, 0, 0});

    GameObject& enemy = instantiate("unitSprite", {0, 0, 0}, eulerToQuat({25, 0, 0}));
    enemy.getComponent<SpriteRenderer>()->sprite = unit->getComponent<SpriteRenderer>()->sprite;
    auto* flipped = enemy.getComponent<UnitProperties>();
    // Set before the points are placed; the mirroring then negates x only, so 0.75 becomes -0.75
    // while y and z stay.
    flipped->flipX = true;
    flipped->setShootingPos("350_-20", "50_10");
    expectNear(enemy.transform().find("cpos0")->localPosition(), {-0.75f, 0.25f, -1});
    expectNear(enemy.transform().find("cpos1")->localPosition(), {1.1f, 0.45f, -1});
}

TEST_F(ShootingPoints, EmptyOrBadListsLeaveTheUnitAsItWas) {
    props->setShootingPos("", "50");
    props->setShootingPos("350", "");
    EXPECT_EQ(unit->transform().childCount(), 0u);
    EXPECT_TRUE(props->cx.empty());

    // One valid point comes first, so that the failing calls below have a state they could damage.
    props->setShootingPos("350", "50");
    // In order: an x that is no number, fewer y than x items, a y that is no number, and an empty
    // item between two separators. "10_x" starts with a valid item, yet neither the children nor
    // cx change.
    for (auto [xs, ys] : {std::pair{"10_x", "1_2"}, std::pair{"10_20", "5"}, std::pair{"10", "5_y"},
                          std::pair{"10__20", "1_2_3"}}) {
        SCOPED_TRACE(std::string(xs) + " / " + ys);
        EXPECT_THROW(props->setShootingPos(xs, ys), GameError);
        EXPECT_EQ(unit->transform().childCount(), 1u);
        EXPECT_EQ(props->cx, std::vector<std::int32_t>{350});
    }
    // A longer y list: the extra items make no points.
    props->setShootingPos("100", "20_30");
    EXPECT_EQ(unit->transform().childCount(), 2u); // earlier points stay; the new one is cpos0 again
}

TEST_F(ShootingPoints, FixedPointsMoveTheTemplatesChildren) {
    // Pixel (0, 200) is the bottom left corner: 0 / 200 - 1 = -1 and 0.5 - 200 / 200 = -0.5.
    props->c1x = 0;
    props->c1y = 200;
    EXPECT_THROW(props->setC1Pos(), GameError); // the template has no "c1pos"
    // The call moves an existing child found by this name and creates none, so the same call
    // succeeds once the child is there.
    GameObject& c1 = stage.scene().createObject("c1pos", &unit->transform());
    props->setC1Pos();
    expectNear(c1.transform().localPosition(), {-1, -0.5f, -1});
}

} // namespace
} // namespace gv::test
