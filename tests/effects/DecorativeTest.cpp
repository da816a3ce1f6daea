// Behaviours that move, show or report effect objects: the bobbing arrow, removal from an
// animation's end, the touch report and the key-driven projectile preview.
#include "effects/AnimationAutoDestroy.hpp"
#include "effects/AnimationAutoDestroyWithParent.hpp"
#include "effects/LifetimeFixture.hpp"
#include "effects/PlayAnimOnKeyUp.hpp"
#include "effects/moveUpAndDown.hpp"
#include "effects/pick.hpp"

#include "platform/components/camera.hpp"
#include "platform/components/particles.hpp"
#include "platform/components/physics.hpp"
#include "platform/components/render.hpp"

using namespace gv;
using gv::test::EffectScene;
using json = nlohmann::json;

namespace {

class Decorative : public EffectScene {
protected:
    Decorative() {
        engine.host().setSink([this](const std::string&, const std::string&, const std::string& value) {
            messages.push_back(value);
        });
    }
    void expectPos(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }
    std::vector<std::string> messages;
};

} // namespace

TEST_F(Decorative, MoveUpAndDownBobsInItsOwnFrameByFrameCount) {
    GameObject& arrow = scene().createObject("arrowSprite");
    arrow.transform().setPosition({1, 2, 3});
    arrow.transform().setEulerAngles({25, 0, 0}); // tilted like the stage
    auto& bob = arrow.addComponent<moveUpAndDown>();
    const Vec3 up = arrow.transform().up();

    engine.runFrames(30);
    EXPECT_TRUE(bob.moveUp); // 30 additions of 0.1 stay just below 3
    engine.frame();
    EXPECT_FALSE(bob.moveUp);
    expectPos(arrow.transform().position(), Vec3(1, 2, 3) + up * 1.55f);
    engine.runFrames(31);
    EXPECT_TRUE(bob.moveUp);
    expectPos(arrow.transform().position(), {1, 2, 3});
    // Frame-counted: a longer frame moves it no further.
    engine.clock().setFixedFrameDuration(0.5);
    engine.frame();
    expectPos(arrow.transform().position(), Vec3(1, 2, 3) + up * 0.05f);
}

TEST_F(Decorative, AnimationEndRemovesTheObjectOrItsParent) {
    // A clip event at its end calls selfDestruct, as the templates use it.
    auto clip = [](const std::string& component) {
        return json{{"type", "Animation"}, {"defaultClip", "pop"}, {"playOnAwake", true},
                    {"clips", {{{"name", "pop"}, {"length", 0.2}, {"tracks", json::array()},
                                {"events", {{{"time", 0.2}, {"component", component}, {"method", "selfDestruct"}}}}}}}};
    };
    ObjectRef alone(&build({{"name", "slash"}, {"components", {clip("AnimationAutoDestroy"), {{"type", "AnimationAutoDestroy"}}}}}));
    GameObject& popup = build({{"name", "popup"},
                               {"children", {{{"name", "text"},
                                              {"components", {{{"type", "TextMesh"}, {"text", "CRITICAL"}},
                                                              clip("AnimationAutoDestroyWithParent"),
                                                              {{"type", "AnimationAutoDestroyWithParent"}}}}}}}});
    ObjectRef parent(&popup), child(&popup.transform().child(0)->gameObject());
    GameObject& sibling = scene().createObject("other", &popup.transform());
    ObjectRef siblingRef(&sibling);

    engine.runFrames(15);
    EXPECT_TRUE(alone);
    EXPECT_TRUE(parent);
    engine.runFrames(10);
    EXPECT_FALSE(alone);
    EXPECT_FALSE(parent);
    EXPECT_FALSE(child);
    EXPECT_FALSE(siblingRef);
    EXPECT_FALSE(log.hasError());

    // Called directly on a root object: its label is removed and the object itself goes.
    GameObject& root = scene().createObject("rootText");
    root.addComponent<TextMesh>();
    root.addComponent<AnimationAutoDestroyWithParent>().selfDestruct();
    ObjectRef rootRef(&root);
    engine.frame();
    EXPECT_FALSE(rootRef);
}

TEST_F(Decorative, PickReportsTheNearestColliderUnderANewTouch) {
    GameObject& cam = scene().createObject("Main Camera");
    cam.transform().setPosition({0, 0, -10});
    cam.addComponent<Camera>();
    GameObject& front = scene().createObject("crate");
    front.addComponent<BoxCollider>();
    GameObject& back = scene().createObject("Ground");
    back.transform().setPosition({0, 0, 5});
    back.addComponent<BoxCollider>().size = {100, 100, 1};
    scene().createObject("picker").addComponent<pick>();
    engine.frame();

    const Vec2 centre = Vec2(engine.viewSize()) * 0.5f;
    Input& in = engine.input();
    in.queuePointer(0, PointerAction::Down, centre);
    engine.runFrames(5); // held: reported once, in the frame it went down
    in.queuePointer(0, PointerAction::Up, centre);
    engine.frame();
    EXPECT_EQ(messages, (std::vector<std::string>{"pick:crate"}));

    in.queuePointer(0, PointerAction::Down, centre + Vec2(200, 0)); // beside the crate: the ground
    engine.frame();
    in.queuePointer(0, PointerAction::Up, centre + Vec2(200, 0));
    engine.frame();
    destroy(back);
    engine.frame();
    in.queuePointer(0, PointerAction::Down, centre + Vec2(200, 0)); // now over nothing at all
    engine.frame();
    EXPECT_EQ(messages, (std::vector<std::string>{"pick:crate", "pick:Ground"}));
}

TEST_F(Decorative, PlayAnimOnKeyUpShowsTheProjectileUntilItsEffectEnds) {
    json burst = {{"type", "ParticleSystem"}, {"duration", 0.1}, {"rateOverTime", 0}, {"playOnAwake", false},
                  {"bursts", {{0, 3}}}, {"startLifetimeMin", 0.1}, {"startLifetimeMax", 0.1}};
    build({{"name", "preview"},
           {"components", {{{"type", "PlayAnimOnKeyUp"}, {"mainProjectile", "shell"}, {"mainParticleSystem", "trail"}}}},
           {"children", {{{"name", "shell"}, {"active", false}}, {{"name", "trail"}, {"components", {burst}}}}}});
    GameObject& shell = *scene().findAny("shell");
    auto* trail = scene().findAny("trail")->getComponent<ParticleSystem>();
    Input& in = engine.input();

    // The effect is not playing: a release of space shows the shell and hides it in the same frame.
    in.queueKey("space", true);
    engine.frame();
    in.queueKey("space", false);
    engine.frame();
    EXPECT_FALSE(shell.activeSelf());

    // Playing: the shell stays shown while the effect lives and is hidden when it has played out.
    trail->play();
    in.queueKey("space", true);
    engine.frame();
    EXPECT_FALSE(shell.activeSelf()); // pressing is not releasing
    in.queueKey("space", false);
    engine.frame();
    EXPECT_TRUE(shell.activeSelf());
    engine.runFrames(30);
    EXPECT_FALSE(shell.activeSelf());

    // A watched object without a particle effect is a content error.
    EXPECT_THROW(build({{"name", "bad"},
                        {"components", {{{"type", "PlayAnimOnKeyUp"}, {"mainProjectile", "bad"}, {"mainParticleSystem", "bad"}}}}}),
                 GameError);
}

TEST_F(Decorative, TemplatesCanCarryTheMarkerBehaviours) {
    // No fields of their own; content builds them without error and they do nothing.
    ObjectRef trail(&build({{"name", "trail"}, {"components", {{{"type", "TrailEndDestroy"}}}}}));
    engine.runFrames(100);
    EXPECT_TRUE(trail);
    EXPECT_THROW(build({{"name", "x"}, {"components", {{{"type", "moveUpAndDown"}, {"maxY", 5}}}}}), GameError);
}
