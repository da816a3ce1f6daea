// Environment, fortifications, selection, targeting, removal, reveal, steps, death and revival.
#include "animation/SpriteAnimator.hpp"
#include "platform/components/animation.hpp"
#include "stage/StageFixture.hpp"

#include <functional>

namespace gv::test {
namespace {

// Background names cannot hold "_" (it separates the payload's fields), so these tests use a small
// database of their own: "steppe" with both layers, "winter" without.
struct Backgrounds {
    // A layer picture is found by the background's name plus "_Layer2" or "_Layer3". "winter" has
    // neither row, which is what makes its layers hide.
    Backgrounds() {
        db.add("steppe", 64, 36, Color(0.6f, 0.7f, 0.3f, 1));
        db.add("steppe_Layer2", 64, 36, Color(0.3f, 0.4f, 0.2f, 0.5f));
        db.add("steppe_Layer3", 64, 36, Color(0.2f, 0.3f, 0.1f, 0.5f));
        db.add("winter", 64, 36, Color(0.9f, 0.9f, 0.95f, 1));
    }
    // Called on a stage that is already running: the setting takes effect with the next command
    // that loads a picture, so a test can switch databases between commands.
    void use(StageHarness& stage) { stage.engine.settings().set("images.database", db.path()); }
    ScratchImageDb db;
};

TEST(StageSetup, EnvironmentWithLayersAndSnow) {
    // Declared before the stage, so it is destroyed after it and the database file outlives the
    // engine that reads it.
    Backgrounds backgrounds;
    StageHarness stage;
    backgrounds.use(stage);
    stage.command("initEnvironment", "steppe_5");
    EXPECT_FALSE(stage.log.hasError());
    auto& bg = stage.renderer("BG");
    ASSERT_TRUE(bg.sprite);
    EXPECT_EQ(bg.sprite->texture()->name, "steppe");
    EXPECT_EQ(bg.sprite->texture()->filterMode, FilterMode::Point);
    EXPECT_FLOAT_EQ(bg.sprite->pixelsPerUnit, 200);
    for (const char* layer : {"BG_Layer2", "BG_Layer3"}) {
        GameObject& o = stage.require(layer);
        EXPECT_TRUE(o.activeSelf()) << layer;
        auto* surface = o.getComponent<SurfaceRenderer>();
        ASSERT_TRUE(surface->materials.at(0)->mainTexture);
        // `layer + 3` skips the "BG_" of the object's name: "BG_Layer2" leaves "Layer2", which
        // gives the picture name "steppe_Layer2".
        EXPECT_EQ(surface->materials.at(0)->mainTexture->name, std::string("steppe_") + (layer + 3));
    }
    // The generator hangs under WeatherGenerator, so its own switch is not enough: the parent has
    // to be active as well for snow to fall.
    EXPECT_TRUE(stage.require("SnowGenerator").activeInHierarchy());

    // A background without layers hides them; the snow that runs stays.
    stage.command("initEnvironment", "winter_0");
    EXPECT_EQ(stage.renderer("BG").sprite->texture()->name, "winter");
    EXPECT_FALSE(stage.require("BG_Layer2").activeSelf());
    EXPECT_FALSE(stage.require("BG_Layer3").activeSelf());
    EXPECT_TRUE(stage.require("SnowGenerator").activeInHierarchy());

    // Layers hidden by a background without them show again with one that has them.
    stage.command("initEnvironment", "steppe_0");
    EXPECT_TRUE(stage.require("BG_Layer2").activeSelf());
    EXPECT_FALSE(stage.log.hasError());
}

// Near misses of the weather number: its neighbours 4 and 6, the negative -5, and "5x", which must
// not be read as 5 with a tail.
TEST(StageSetup, OnlyWeatherFiveSnowsAndAMissingBackgroundChangesNothing) {
    Backgrounds backgrounds;
    for (const char* payload : {"winter_4", "winter_6", "winter_-5", "winter_5x"}) {
        // A new stage for each payload, because snow that has started stays on and would carry
        // over into the next check.
        StageHarness stage;
        backgrounds.use(stage);
        stage.command("initEnvironment", payload);
        EXPECT_FALSE(stage.require("SnowGenerator").activeInHierarchy()) << payload;
    }
    StageHarness stage;
    backgrounds.use(stage);
    stage.command("initEnvironment", "steppe_0");
    // Weather 5 would start the snow, but the picture is missing. The command has to fail before
    // it touches anything, so the old background, its layers and the still weather all remain.
    stage.command("initEnvironment", "nowhere_5");
    EXPECT_TRUE(stage.log.hasError("nowhere"));
    EXPECT_EQ(stage.renderer("BG").sprite->texture()->name, "steppe");
    EXPECT_TRUE(stage.require("BG_Layer2").activeSelf());
    EXPECT_FALSE(stage.require("SnowGenerator").activeInHierarchy());

    // Snow can also be started by itself, without a background or a weather number.
    stage.command("startSnow");
    EXPECT_TRUE(stage.require("SnowGenerator").activeInHierarchy());
}

TEST(StageSetup, FortificationLevelsShowChildrenFourThenTwoThenThree) {
    struct Case {
        const char* level;
        // Named after the child indices of the fortification. Child 4 shows from level 1, child 2
        // from level 2 and child 3 from level 3; levels outside 0 to 3 act like the nearer end, so
        // 5 looks like 3 and -1 like 0.
        bool c2, c3, c4;
    };
    const Case cases[] = {{"-1", false, false, false}, {"0", false, false, false}, {"1", false, false, true},
                          {"2", true, false, true},    {"3", true, true, true},    {"5", true, true, true}};
    // One stage serves all the cases, in rising order, so what one level switched on is still
    // there when the next command arrives.
    StageHarness stage;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        stage.command("showFortification", std::string("fortificationE_") + c.level);
        Transform& fort = stage.require("fortificationE").transform();
        EXPECT_EQ(fort.child(2)->gameObject().getComponent<SpriteRenderer>()->enabled, c.c2);
        EXPECT_EQ(fort.child(3)->gameObject().getComponent<SpriteRenderer>()->enabled, c.c3);
        EXPECT_EQ(fort.child(4)->gameObject().getComponent<SpriteRenderer>()->enabled, c.c4);
    }
    EXPECT_FALSE(stage.log.hasError());
    // An unknown fortification and a level that is not a number are each refused with one error,
    // hence two in the log.
    stage.command("showFortification", "fortificationX_2");
    stage.command("showFortification", "fortificationC_two");
    EXPECT_EQ(stage.log.errors().size(), 2u);
}

// Every set-up command that splits its payload reads the fields it needs and ignores the rest.
TEST(StageSetup, FieldsBeyondThoseACommandReadsAreIgnored) {
    Backgrounds backgrounds;
    StageHarness stage;
    // Unit c0 is deployed before the first switch of databases, so its pictures come from the
    // sample one; the death cases further down need it.
    stage.command("deployUnit", StageHarness::point(900, 250) + "|0,pz4,0,,,0");
    // The world point with x = 4 is turned into a pixel for the payload. The command turns it back
    // into a ground point, which puts fortificationC at 4 and its mirror, fortificationE, at -4.
    const Vec3 pixel = stage.camera().worldToScreenPoint({4, 0, 0});
    const std::string point = StageHarness::point(pixel.x, pixel.y);
    auto partOn = [&](const char* fort, std::size_t i) {
        return stage.require(fort).transform().child(i)->gameObject().getComponent<SpriteRenderer>()->enabled;
    };
    struct Case {
        const char* command;
        std::string payload;
        std::function<void()> expect;
    };
    // The cases share one stage and run in this order, which matters at the end: setUnitDie stops
    // c0's idle loop, and presetUnitDie relies on that. In the deployUnit case the ignored field
    // is a complete second unit, so c2 must not appear.
    const Case cases[] = {
        {"initEnvironment", "winter_5_0_x",
         [&] {
             EXPECT_EQ(stage.renderer("BG").sprite->texture()->name, "winter");
             EXPECT_TRUE(stage.require("SnowGenerator").activeInHierarchy());
         }},
        {"showFortification", "fortificationC_2_0",
         [&] {
             EXPECT_TRUE(partOn("fortificationC", 2));
             EXPECT_FALSE(partOn("fortificationC", 3));
             EXPECT_TRUE(partOn("fortificationC", 4));
         }},
        {"setFortificationPosistion", point + "_7_x",
         [&] { EXPECT_NEAR(stage.require("fortificationE").transform().position().x, -4, 0.01f); }},
        {"deployUnit", StageHarness::point(1000, 250) + "|1,pz4,0,,,0|2,pz4,0,,,0",
         [&] {
             EXPECT_TRUE(stage.object("c1"));
             EXPECT_FALSE(stage.object("c2"));
         }},
        {"setUnitDie", "c0_pz4_x",
         [&] {
             EXPECT_EQ(stage.renderer("c0").sprite->name, "pz4_wreck");
             EXPECT_EQ(stage.renderer("c0").color, Color::fromBytes(128, 128, 128));
         }},
        // On the dead unit, whose idle loop no longer replaces the picture.
        {"presetUnitDie", "c0_sherman_pz4", [&] { EXPECT_EQ(stage.renderer("c0").sprite->name, "sherman_wreck"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.payload);
        // The backgrounds are in a database of their own; the units' pictures in the sample one.
        const bool background = std::string(c.command) == "initEnvironment";
        // Set anew for each case, since neither database holds the pictures of the other: a unit
        // command run against the backgrounds would find no wreck.
        stage.engine.settings().set("images.database", background ? backgrounds.db.path() : GV_GEN_DIR "/ww2_data.db");
        stage.log.clear();
        stage.command(c.command, c.payload);
        EXPECT_FALSE(stage.log.hasError());
        c.expect();
    }
}

TEST(StageSetup, FortificationEIsTheMirrorOfFortificationC) {
    StageHarness stage;
    // Find the pixel whose ground point has x = 4.
    const Vec3 target{4, 0, 0};
    // The target lies on the ground, so the ray through its pixel comes back to the same point.
    // The 0.01 tolerance covers the trip through pixel coordinates and payload text.
    const Vec3 pixel = stage.camera().worldToScreenPoint(target);
    stage.command("setFortificationPosistion", StageHarness::point(pixel.x, pixel.y));
    const Vec3 c = stage.require("fortificationC").transform().position();
    const Vec3 e = stage.require("fortificationE").transform().position();
    expectNear(c, target, 0.01f);
    // Only x changes sign; height and depth are the same on both sides.
    expectNear(e, {-c.x, c.y, c.z});
}

TEST(StageSetup, SelectionAndTargetArrow) {
    StageHarness stage;
    // The third field after the bar picks the side, 0 for "c" and 1 for "e", and each side counts
    // for itself: c0 and e0 stand on the stage together.
    stage.command("deployUnit", StageHarness::point(900, 250) + "|0,pz4,0,,,0");
    stage.command("deployUnit", StageHarness::point(300, 250) + "|0,tiger,1,,,0");
    stage.command("deployUnit", StageHarness::point(150, 350) + "|1,rifleman,1,,,0");
    // Looks the material up afresh on each call, because highlighting swaps the renderer's
    // material for another one.
    auto material = [&](const char* unit) { return stage.renderer(unit).material->name; };

    stage.command("selectUnit", "c0");
    stage.command("selectUnit", "e0");
    EXPECT_EQ(material("c0"), "Material/OutlineMaterial");
    EXPECT_EQ(material("e0"), "Material/OutlineMaterial"); // several highlights at once

    // The log line repeats the payload as it was sent, "01", while the target is found by its
    // number, which gives e1.
    stage.command("switchTarget", "01");
    EXPECT_TRUE(stage.log.contains("switchTarget:01"));
    EXPECT_EQ(material("c0"), "Material/DefaultMaterial");
    EXPECT_EQ(material("e0"), "Material/DefaultMaterial");
    EXPECT_EQ(material("e1"), "Material/OutlineMaterial");
    Transform& arrow = stage.require("arrowSprite").transform();
    // The five units run along the arrow's own up axis, not the world's. The arrow is tilted, so
    // it is moved in depth as well as in height.
    expectNear(arrow.position(), stage.require("e1").transform().position() + arrow.rotation() * Vec3(0, 5, 0));

    // A missing target: highlights are gone and the line is written before the failure.
    stage.command("switchTarget", "7");
    EXPECT_TRUE(stage.log.contains("switchTarget:7"));
    EXPECT_TRUE(stage.log.hasError("e7"));
    EXPECT_EQ(material("e1"), "Material/DefaultMaterial");

    stage.command("selectUnit", "c9");
    EXPECT_TRUE(stage.log.hasError("c9"));
    stage.command("selectUnit", "c0");
    stage.command("deselectAllUnit");
    EXPECT_EQ(material("c0"), "Material/DefaultMaterial");
}

TEST(StageSetup, CleanAllEnemyRemovesOnlyEnemyUnitObjects) {
    StageHarness stage;
    stage.command("deployUnit", StageHarness::point(900, 250) + "|0,pz4,0,,,0");
    stage.command("deployUnit", StageHarness::point(300, 250) + "|0,tiger,1,,,0");
    stage.command("deployUnit", StageHarness::point(150, 350) + "|1,rifleman,1,,,0");
    // Gives a stage object the enemy tag. The command logs it along with the units but must leave
    // it standing, so the tag alone does not decide what is removed.
    stage.require("fortificationE").tag = "enemy";
    // Cleared so that the names found below come from cleanAllEnemy and not from the deployments.
    stage.log.clear();
    stage.command("cleanAllEnemy");
    for (const char* name : {"e0", "e1", "fortificationE"}) EXPECT_TRUE(stage.log.contains(name)) << name;
    EXPECT_FALSE(stage.object("e0"));
    EXPECT_FALSE(stage.object("e1"));
    EXPECT_TRUE(stage.object("fortificationE"));
    EXPECT_TRUE(stage.object("c0"));
}

TEST(StageSetup, ShowAllEnemyClearsHighlightsAndRevealsEnemies) {
    StageHarness stage;
    stage.command("deployUnit", StageHarness::point(900, 250) + "|0,pz4,0,,,0");
    stage.command("deployUnit", StageHarness::point(300, 250) + "|0,tiger,1,,,0");
    stage.command("selectUnit", "c0");
    stage.command("showAllEnemy");
    EXPECT_EQ(stage.renderer("c0").material->name, "Material/DefaultMaterial");
    // The command only starts the animation; the enemy is not fully visible yet in this frame.
    EXPECT_EQ(stage.require("e0").getComponent<Animation>()->currentState(), "reveal");
    // 40 frames of 0.02 s give the reveal 0.8 s to bring the alpha to 1. The player's unit keeps
    // its plain white throughout.
    stage.frames(40);
    EXPECT_FLOAT_EQ(stage.renderer("e0").color.a, 1);
    EXPECT_EQ(stage.renderer("c0").color, Color::white());
}

TEST(StageSetup, StepsForwardAndBackTowardTheOpponents) {
    StageHarness stage;
    stage.command("deployUnit", StageHarness::point(900, 250) + "|0,pz4,0,,,0");
    stage.command("deployUnit", StageHarness::point(300, 250) + "|0,tiger,1,,,0");
    Transform& c0 = stage.require("c0").transform();
    Transform& e0 = stage.require("e0").transform();
    const Vec3 c0Start = c0.position(), e0Start = e0.position();

    // Sent twice on purpose: a unit that already stands forward does not step again, so c0 ends
    // one unit from its start and not two. The sides move in opposite directions, c toward -x and
    // e toward +x.
    stage.command("moveForward", "c0");
    stage.command("moveForward", "c0");
    stage.command("moveForward", "e0");
    expectNear(c0.position(), c0Start + Vec3(-1, 0, 0));
    expectNear(e0.position(), e0Start + Vec3(1, 0, 0));

    stage.command("moveBackward", "c0");
    stage.frames(49); // 0.98 s after the command
    expectNear(c0.position(), c0Start + Vec3(-1, 0, 0));
    // The fiftieth frame completes 1 s (50 x 0.02), and only then does the unit return, in one go:
    // one frame earlier it still stood at the forward place.
    stage.frames(1);
    expectNear(c0.position(), c0Start);
    EXPECT_FALSE(stage.require("c0").getComponent<SpriteAnimator>()->isAttacking);

    // Stepping back without a step forward does nothing.
    stage.command("moveBackward", "c0");
    // 60 frames are 1.2 s, longer than the 1 s a real step back takes, so a late move would be
    // caught.
    stage.frames(60);
    expectNear(c0.position(), c0Start);
    stage.command("moveForward", "c7");
    EXPECT_TRUE(stage.log.hasError("c7"));
}

TEST(StageSetup, DeathWreckAndRevival) {
    StageHarness stage;
    stage.command("deployUnit", StageHarness::point(900, 250) + "|0,pz4,0,,,0");
    // Both references are kept through death and revival, which works because these commands
    // change c0 in place; they would dangle if the unit were removed.
    auto& sr = stage.renderer("c0");
    auto& anim = *stage.require("c0").getComponent<SpriteAnimator>();

    stage.command("presetUnitDie", "c0_pz4");
    // Checked right after the command: c0 is still alive, and its idle loop will replace the wreck
    // picture in later frames.
    EXPECT_EQ(sr.sprite->name, "pz4_wreck");
    EXPECT_EQ(sr.color, Color::white()); // no state change

    stage.command("setUnitDie", "c0_pz4");
    EXPECT_EQ(sr.sprite->name, "pz4_wreck");
    EXPECT_EQ(sr.color, Color::fromBytes(128, 128, 128));
    stage.frames(30); // the loops have stopped: the wreck stays
    EXPECT_EQ(sr.sprite->name, "pz4_wreck");

    stage.command("setUnitRevive", "c0");
    // Revival shows the first idle picture at once, and the loop moves on to the second within
    // five frames (0.1 s), which proves that it runs again.
    EXPECT_EQ(sr.sprite, anim.idle_anim[0]);
    stage.frames(5);
    EXPECT_EQ(sr.sprite, anim.idle_anim[1]);
    EXPECT_EQ(sr.color, Color::fromBytes(128, 128, 128)); // the grey stays until a flash ends

    stage.log.clear();
    stage.command("setUnitRevive", "c8");
    // Here the unit exists but the picture name fails. With c8, which was never deployed, that
    // makes one error for each command.
    stage.command("setUnitDie", "c0_tiger2");
    EXPECT_EQ(stage.log.errors().size(), 2u);
    EXPECT_EQ(sr.color, Color::fromBytes(128, 128, 128));
}

} // namespace
} // namespace gv::test
