// deployUnit: naming, side, geometry, pictures, shooting points and failures.
#include "animation/SpriteAnimator.hpp"
#include "animation/UnitProperties.hpp"
#include "stage/StageFixture.hpp"

namespace gv::test {
namespace {

std::string deploy(float x, float y, const std::string& description) {
    return StageHarness::point(x, y) + "|" + description;
}

TEST(Deployment, PlayerUnitGeometryPicturesAndShootingPoints) {
    StageHarness stage;
    const Vec3 arrowBefore = stage.require("arrowSprite").transform().position();
    const Vec3 ground = stage.screenPayloadToGround(900, 250);
    stage.command("deployUnit", deploy(900, 250, "3,pz4,0,24_61,89_121,0,ignored"));
    EXPECT_FALSE(stage.log.hasError());

    GameObject& unit = stage.require("c3");
    EXPECT_EQ(unit.tag, "unit");
    auto& anim = *unit.getComponent<SpriteAnimator>();
    auto& sr = *unit.getComponent<SpriteRenderer>();
    // Deployed at the ground point, tilted 25 degrees, then moved 3 units along its own -z.
    expectNear(anim.originalPosition, ground);
    const Quat rot = eulerToQuat({25, 0, 0});
    expectNear(unit.transform().eulerAngles(), {25, 0, 0});
    expectNear(unit.transform().position(), ground + rot * Vec3(0, 0, -3));
    EXPECT_EQ(sr.sortingOrder, 3);
    EXPECT_FALSE(sr.flipX);
    EXPECT_EQ(sr.color, Color::white());
    EXPECT_FALSE(anim.isAir);
    expectNear(unit.transform().localScale(), {6, 6, 1}); // the template's scale

    // Strips of 3, 3 and 4 frames; the idle loop shows its first frame at once.
    EXPECT_EQ(anim.atk1_anim.size(), 3u);
    EXPECT_EQ(anim.atk2_anim.size(), 3u);
    ASSERT_EQ(anim.idle_anim.size(), 4u);
    EXPECT_EQ(sr.sprite, anim.idle_anim[0]);
    EXPECT_FLOAT_EQ(anim.idle_anim[1]->x, 256);

    // Shooting points from the still picture (256x256 at 200 px per unit).
    auto* props = unit.getComponent<UnitProperties>();
    EXPECT_EQ(props->cx, (std::vector<std::int32_t>{24, 61}));
    Transform* p0 = unit.transform().find("cpos0");
    Transform* p1 = unit.transform().find("cpos1");
    ASSERT_TRUE(p0 && p1);
    expectNear(p0->localPosition(), {(24 - 128) / 200.0f, (128 - 89) / 200.0f, -1});
    expectNear(p1->localPosition(), {(61 - 128) / 200.0f, (128 - 121) / 200.0f, -1});

    expectNear(stage.require("arrowSprite").transform().position(), arrowBefore);
}

TEST(Deployment, EnemySideIsNamedFlippedInvisibleAndTheFirstGetsTheArrow) {
    StageHarness stage;
    const Vec3 arrowBefore = stage.require("arrowSprite").transform().position();
    stage.command("deployUnit", deploy(300, 300, "1,tiger,1,20_38,89_132,0"));
    GameObject& e1 = stage.require("e1");
    EXPECT_EQ(e1.tag, "enemy");
    EXPECT_TRUE(e1.getComponent<SpriteRenderer>()->flipX);
    EXPECT_TRUE(e1.getComponent<UnitProperties>()->flipX);
    EXPECT_EQ(e1.getComponent<SpriteRenderer>()->color, Color(1, 1, 1, 0));
    // Mirrored shooting point: x measured from the right edge.
    expectNear(e1.transform().find("cpos0")->localPosition(), {(128 - 20) / 200.0f, (128 - 89) / 200.0f, -1});
    expectNear(stage.require("arrowSprite").transform().position(), arrowBefore);

    stage.command("deployUnit", deploy(200, 250, "0,tiger,1,,,0"));
    GameObject& e0 = stage.require("e0");
    Transform& arrow = stage.require("arrowSprite").transform();
    expectNear(arrow.position(), e0.transform().position() + arrow.rotation() * Vec3(0, 5, 0));
    EXPECT_EQ(e0.transform().childCount(), 0u); // empty lists: no shooting points

    // Only "1" exactly marks the enemy side.
    stage.command("deployUnit", deploy(1000, 250, "2,sherman,01,,,0"));
    EXPECT_TRUE(stage.object("c2"));
    EXPECT_FALSE(stage.object("e2"));
}

TEST(Deployment, AirFlagContainingOneMakesAFloatingAirUnit) {
    for (const char* air : {"1", "01", "10"}) {
        SCOPED_TRACE(air);
        StageHarness stage;
        const Vec3 ground = stage.screenPayloadToGround(1000, 600);
        stage.command("deployUnit", deploy(1000, 600, std::string("0,p51,0,81_81,147_161,") + air));
        GameObject& unit = stage.require("c0");
        auto& anim = *unit.getComponent<SpriteAnimator>();
        EXPECT_TRUE(anim.isAir);
        expectNear(unit.transform().localScale(), {7, 7, 1});
        // The first floating step (down) runs before the original position is taken.
        const Quat rot = eulerToQuat({25, 0, 0});
        expectNear(anim.originalPosition, ground + rot * Vec3(0, -0.1f, 0));
    }
    StageHarness stage;
    stage.command("deployUnit", deploy(1000, 600, "0,p51,0,,,0"));
    EXPECT_FALSE(stage.require("c0").getComponent<SpriteAnimator>()->isAir);
}

TEST(Deployment, FailuresStopAtTheirStep) {
    StageHarness stage;
    // A missing description field, a bad index or bad shooting-point lists: nothing is created.
    const std::size_t objectsBefore = stage.scene().objects().size();
    for (const char* bad : {"0,pz4,0,,", "x,pz4,0,,,0", "0,pz4,0,350_1,50,0", "0,pz4,0,350_x,50_60,0",
                            "0,pz4,0,350,5y,0"}) {
        SCOPED_TRACE(bad);
        stage.log.clear();
        stage.command("deployUnit", deploy(900, 250, bad));
        EXPECT_EQ(stage.log.errors().size(), 1u);
        EXPECT_EQ(stage.scene().objects().size(), objectsBefore);
    }
    stage.log.clear();
    stage.command("deployUnit", "900_250_0");
    EXPECT_EQ(stage.log.errors().size(), 1u);
    EXPECT_TRUE(stage.scene().findWithTagAny("unit").empty());

    // An image the database does not hold: the object exists with name, tag, place and colour,
    // but keeps the template's picture and has no points or animations.
    stage.log.clear();
    stage.command("deployUnit", deploy(300, 250, "4,panther,1,10,10,0"));
    EXPECT_TRUE(stage.log.hasError("panther"));
    GameObject& e4 = stage.require("e4");
    EXPECT_EQ(e4.tag, "enemy");
    EXPECT_EQ(e4.getComponent<SpriteRenderer>()->sprite->name, "Textures/unit_placeholder");
    EXPECT_EQ(e4.getComponent<SpriteRenderer>()->color.a, 0);
    EXPECT_EQ(e4.transform().childCount(), 0u);
    EXPECT_TRUE(e4.getComponent<SpriteAnimator>()->idle_anim.empty());

    // No collider under the pixel: nothing is created and nothing is reported.
    stage.log.clear();
    stage.require("Ground").setActive(false);
    stage.command("deployUnit", deploy(900, 250, "5,pz4,0,,,0"));
    EXPECT_FALSE(stage.object("c5"));
    EXPECT_FALSE(stage.log.hasError());
}

} // namespace
} // namespace gv::test
