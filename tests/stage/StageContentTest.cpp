// The battle stage's content: the named objects the commands rely on, and the templates.
#include "animation/SpriteAnimator.hpp"
#include "animation/UnitProperties.hpp"
#include "assets/Audio.hpp"
#include "platform/components/animation.hpp"
#include "platform/components/physics.hpp"
#include "platform/components/ui.hpp"
#include "stage/StageFixture.hpp"

namespace gv::test {
namespace {

// The test goes through the same by-name lookup that commands rely on, so renaming one of these
// objects in the content fails here before it shows up as a failed command.
TEST(StageContent, NamedObjectsAndTheirParts) {
    StageHarness stage;
    for (const char* name : {"Main Camera", "BG", "BG_Layer2", "BG_Layer3", "WeatherGenerator", "SnowGenerator",
                             "EnemyCenter", "PlayerCenter", "CPBall", "arrowSprite", "fortificationC",
                             "fortificationE", "Canvas", "AudioObject", "Ground"})
        EXPECT_TRUE(stage.object(name)) << name;
    // The generator starts switched off, and `require` throws when nothing is found, so this also
    // shows that the lookup reaches inactive objects.
    EXPECT_FALSE(stage.require("SnowGenerator").activeSelf());
    EXPECT_EQ(stage.require("SnowGenerator").transform().parent(), &stage.require("WeatherGenerator").transform());
    EXPECT_TRUE(stage.require("Canvas").getComponent<Canvas>());
    EXPECT_TRUE(stage.require("Ground").getComponent<Collider>());
    for (const char* fort : {"fortificationC", "fortificationE"}) {
        Transform& t = stage.require(fort).transform();
        // Children 2, 3 and 4 are read by index below, so five children are the least that keeps
        // those reads in range.
        ASSERT_GE(t.childCount(), 5u) << fort;
        for (std::size_t i : {2u, 3u, 4u}) {
            auto* sr = t.child(i)->gameObject().getComponent<SpriteRenderer>();
            ASSERT_TRUE(sr && sr->sprite) << fort << " child " << i;
            // The sprite is already in place and only the renderer is off; showing a fortification
            // level then just has to switch `enabled` on.
            EXPECT_FALSE(sr->enabled);
        }
    }

    // The camera shake is the camera's default animation and ends where it began.
    GameObject& cam = stage.require("Main Camera");
    const Vec3 home = cam.transform().position();
    cam.getComponent<Animation>()->play();
    // Five frames of 0.02 s land 0.1 s into the shake, while the camera is off its place; thirty
    // more bring it to 0.7 s, when it must be back.
    stage.frames(5);
    EXPECT_GT(glm::length(cam.transform().position() - home), 0.01f);
    stage.frames(30);
    expectNear(cam.transform().position(), home);
}

TEST(StageContent, UnitTemplateCarriesWhatDeploymentNeeds) {
    StageHarness stage;
    GameObject& unit = instantiate("unitSprite", {0, 0, 0}, eulerToQuat({25, 0, 0}));
    EXPECT_TRUE(unit.getComponent<SpriteRenderer>()->sprite);
    EXPECT_EQ(unit.getComponent<SpriteRenderer>()->material->name, "Material/DefaultMaterial");
    EXPECT_TRUE(unit.getComponent<SpriteAnimator>());
    EXPECT_TRUE(unit.getComponent<UnitProperties>());
    EXPECT_TRUE(unit.getComponent<Collider>());
    EXPECT_TRUE(unit.getComponent<AudioSource>());
    EXPECT_EQ(unit.getComponent<Animation>()->defaultClip, "reveal");
    EXPECT_EQ(stage.engine.resources().material("Material/OutlineMaterial")->shader, MaterialShader::Outline);
    EXPECT_NO_THROW(instantiate("cpos"));
    // A ray through the unit meets it before the ground behind (touches find units).
    stage.frames(1);
    const Vec3 pixel = stage.camera().worldToScreenPoint(unit.transform().position());
    auto hit = Physics::raycast(stage.camera().screenPointToRay(pixel));
    ASSERT_TRUE(hit);
    // Addresses are compared because the Ground has a collider too: a hit alone would not prove
    // that the unit was met first.
    EXPECT_EQ(&hit->gameObject(), &unit);
}

} // namespace
} // namespace gv::test
