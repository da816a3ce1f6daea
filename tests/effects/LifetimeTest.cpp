// Effects that remove themselves: after a time (with or without a fade), after a delay from their
// first frame, when their particles have played out, and on arrival at a target.
#include "effects/AutoDestructInXSec.hpp"
#include "effects/CP_Movement.hpp"
#include "effects/DelayDestroy.hpp"
#include "effects/LifetimeFixture.hpp"
#include "effects/SelfDestruct.hpp"

#include "platform/components/particles.hpp"
#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"

using namespace gv;
using gv::test::EffectScene;
using json = nlohmann::json;

namespace {

class Lifetime : public EffectScene {};

// The fading popup: a tinted sprite with a tinted world-text label on a child.
json fadingPopup(int sec, bool fadeout, float fadeoutSec) {
    return {{"name", "popup"},
            {"components",
             {{{"type", "SpriteRenderer"}, {"color", {1, 0, 0, 1}}},
              {{"type", "AutoDestructInXSec"}, {"sec", sec}, {"fadeout", fadeout}, {"fadeoutSec", fadeoutSec}}}},
            {"children", {{{"name", "label"}, {"components", {{{"type", "TextMesh"}, {"text", "30"}, {"color", {1, 1, 0, 1}}}}}}}}};
}

} // namespace

TEST_F(Lifetime, FadeKeepsFullColourThenFadesInTwentyStepsAndRemoves) {
    GameObject& obj = build(fadingPopup(2, true, 1));
    ObjectRef ref(&obj);
    auto* sprite = obj.getComponent<SpriteRenderer>();
    auto* label = obj.transform().find("label")->gameObject().getComponent<TextMesh>();

    std::vector<float> alphas; // every distinct sprite alpha set by the fade, in order
    double fadeStart = -1, gone = -1;
    for (int i = 0; i < 400 && ref; ++i) {
        engine.frame();
        const double t = engine.clock().time();
        if (!ref) { gone = t; break; }
        if (t < 2.0 - 1e-6) {
            // Untouched before the wait is over: the template's red tint stays.
            ASSERT_EQ(sprite->color, Color(1, 0, 0, 1)) << t;
            continue;
        }
        if (fadeStart < 0) fadeStart = t;
        if (alphas.empty() || alphas.back() != sprite->color.a) alphas.push_back(sprite->color.a);
        // Colours are set, not multiplied: white sprite, black text, the same alpha.
        EXPECT_EQ(sprite->color.r, 1.0f);
        EXPECT_EQ(sprite->color.g, 1.0f);
        EXPECT_EQ(label->color, Color(0, 0, 0, sprite->color.a));
    }
    EXPECT_NEAR(fadeStart, 2.0, 1e-6);
    EXPECT_NEAR(gone, 3.0, 1e-6);
    ASSERT_EQ(alphas.size(), 20u);
    EXPECT_FLOAT_EQ(alphas.front(), 1.0f);
    EXPECT_FLOAT_EQ(alphas.back(), 0.05f);
    EXPECT_TRUE(log.contains("30")); // the label's text is written when the fade begins
}

TEST_F(Lifetime, TimedRemovalWithoutFadeAndFadeOfWhatIsPresent) {
    // sec 0 without fade: gone after a zero-second wait, i.e. at the end of the first frame.
    ObjectRef now(&build(fadingPopup(0, false, 1)));
    EXPECT_NEAR(runUntilGone(now, 5), 0.01, 1e-9);

    // sec 1 without fade: the colours are never touched.
    GameObject& plain = build(fadingPopup(1, false, 1));
    ObjectRef plainRef(&plain);
    auto* sprite = plain.getComponent<SpriteRenderer>();
    for (int i = 0; i < 99; ++i) engine.frame();
    EXPECT_EQ(sprite->color, Color(1, 0, 0, 1));
    EXPECT_NEAR(runUntilGone(plainRef, 5) - 0.01, 1.0, 1e-6);

    // A fading object with neither a sprite renderer nor a text label still fades out its time
    // and is removed; a canvas text label is faded like world text.
    ObjectRef bare(&build({{"name", "bare"}, {"components", {{{"type", "AutoDestructInXSec"}, {"fadeout", true}, {"fadeoutSec", 0.2}}}}}));
    GameObject& ui = build({{"name", "uiPopup"},
                            {"components", {{{"type", "Text"}, {"text", "MISS"}}, {{"type", "AutoDestructInXSec"}, {"fadeout", true}, {"fadeoutSec", 0.2}}}}});
    ObjectRef uiRef(&ui);
    auto* text = ui.getComponent<Text>();
    engine.frame();
    EXPECT_EQ(text->color, Color(0, 0, 0, 1)); // the first fade step follows the zero-second wait
    engine.frame();
    EXPECT_EQ(text->color, Color(0, 0, 0, 1 - 1.0f / 20));
    const double start = engine.clock().time();
    const double goneAt = runUntilGone(uiRef, 100);
    EXPECT_FALSE(bare);
    EXPECT_NEAR(goneAt - start, 0.19, 1e-6); // 0.2 s of fade, 0.01 s of it already run
    EXPECT_FALSE(log.hasError());
}

TEST_F(Lifetime, DelayDestroyCountsFromTheFirstFrame) {
    ObjectRef ref(&build({{"name", "flash"}, {"components", {{{"type", "DelayDestroy"}, {"delaytime", 0.5}}}}}));
    engine.frame(); // first frame at t = 0.01: the delay starts here
    EXPECT_NEAR(runUntilGone(ref, 100), 0.51, 1e-6);

    ObjectRef byDefault(&build({{"name", "d"}, {"components", {{{"type", "DelayDestroy"}}}}}));
    const double first = engine.clock().time() + 0.01;
    EXPECT_NEAR(runUntilGone(byDefault, 200) - first, 1.0, 1e-6);
}

TEST_F(Lifetime, SelfDestructWaitsForItsAndItsChildrensParticles) {
    // A one-shot burst lasting 0.1 s whose particles live 0.3 s, and a child that keeps emitting
    // for 0.5 s: the object goes only once the child's last particle has died.
    json burst = {{"type", "ParticleSystem"}, {"duration", 0.1}, {"rateOverTime", 0},
                  {"bursts", {{0, 5}}}, {"startLifetimeMin", 0.3}, {"startLifetimeMax", 0.3}};
    json trail = {{"type", "ParticleSystem"}, {"duration", 0.5}, {"rateOverTime", 50},
                  {"startLifetimeMin", 0.2}, {"startLifetimeMax", 0.2}};
    GameObject& fx = build({{"name", "fx"},
                            {"components", {burst, {{"type", "SelfDestruct"}}}},
                            {"children", {{{"name", "trail"}, {"components", {trail}}}}}});
    ObjectRef ref(&fx);
    const double gone = runUntilGone(ref, 200);
    EXPECT_GT(gone, 0.6); // the trail emits until 0.5 s, its particles live 0.2 s more
    EXPECT_LT(gone, 0.75);

    // A looping effect never ends by itself.
    json looping = trail;
    looping["loop"] = true;
    ObjectRef loop(&build({{"name", "smoke"}, {"components", {looping, {{"type", "SelfDestruct"}}}}}));
    engine.runFrames(300);
    EXPECT_TRUE(loop);
    // Stopped and cleared: removed in the next frame.
    loop->getComponent<ParticleSystem>()->stop(true);
    const double next = engine.clock().time() + 0.01;
    EXPECT_NEAR(runUntilGone(loop, 2), next, 1e-9);
}

TEST_F(Lifetime, CPMovementFollowsItsTargetAndIsRemovedWithinATenth) {
    GameObject& ball = scene().createObject("CPBall");
    ball.transform().setPosition({10, 0, 0});
    GameObject& fx = build({{"name", "CP_VFX"}, {"components", {{{"type", "CP_Movement"}, {"targetObject", "CPBall"}, {"speed", 100}}}}});
    auto* mover = fx.getComponent<CP_Movement>();
    ASSERT_EQ(mover->targetObject.get(), &ball); // the content field is resolved by name
    mover->speed = 50; // 0.5 per frame
    ObjectRef ref(&fx);

    engine.frame();
    EXPECT_NEAR(fx.transform().position().x, 0.5f, 1e-5f);
    // The target moves away along y; the effect turns after it.
    ball.transform().setPosition({0.5f, 3, 0});
    engine.frame();
    EXPECT_NEAR(fx.transform().position().x, 0.5f, 1e-5f);
    EXPECT_NEAR(fx.transform().position().y, 0.5f, 1e-5f);
    // Lands exactly on it when closer than a step: 2.5 left = 5 steps; the fifth lands and removes.
    for (int i = 0; i < 4; ++i) engine.frame();
    ASSERT_TRUE(ref);
    EXPECT_NEAR(fx.transform().position().y, 2.5f, 1e-4f);
    engine.frame();
    EXPECT_FALSE(ref);

    // Already within 0.1 of its target at its first frame: removed in that frame, even at speed 0.
    GameObject& near = scene().createObject("near");
    near.transform().setPosition({0.5f, 3.05f, 0});
    auto& still = near.addComponent<CP_Movement>();
    still.targetObject = &ball;
    still.speed = 0;
    ObjectRef nearRef(&near);
    engine.frame();
    EXPECT_FALSE(nearRef);
}

TEST_F(Lifetime, CPMovementWithoutATargetRemovesItself) {
    GameObject& ball = scene().createObject("CPBall");
    GameObject& lost = scene().createObject("lost");
    lost.addComponent<CP_Movement>(); // never given a target
    GameObject& orphan = scene().createObject("orphan");
    orphan.addComponent<CP_Movement>().targetObject = &ball;
    ObjectRef lostRef(&lost), orphanRef(&orphan);
    destroy(ball);
    engine.frame();
    EXPECT_FALSE(lostRef);
    EXPECT_FALSE(orphanRef);
    EXPECT_FALSE(log.hasError());
}
