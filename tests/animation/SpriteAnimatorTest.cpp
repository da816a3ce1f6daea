// SpriteAnimator timings on a unit object made from the stage's template, frame by frame at a fixed
// frame duration of 0.02 s (0.1 s = 5 frames).
#include "animation/SpriteAnimator.hpp"
#include "stage/StageFixture.hpp"

namespace gv::test {
namespace {

class Animator : public ::testing::Test {
protected:
    Animator() {
        unit = &instantiate("unitSprite", {0, 0, 0}, eulerToQuat({25, 0, 0}));
        unit->name = "c0";
        anim = unit->getComponent<SpriteAnimator>();
        sr = unit->getComponent<SpriteRenderer>();
        stage.frames(1); // start: the random floating offset is drawn here
    }
    static SpriteArray strip(int frames) {
        return AnimatorHelper::cutStrip(std::make_shared<Texture>(frames * 10, 10), "strip");
    }
    // Index of the shown frame in `frames`, or -1.
    int shown(const SpriteArray& frames) const {
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (sr->sprite == frames[i]) return static_cast<int>(i);
        return -1;
    }
    // The shown frame index at each of the next n frames.
    std::vector<int> record(const SpriteArray& frames, int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            stage.frames(1);
            out.push_back(shown(frames));
        }
        return out;
    }
    Vec3 local(const Vec3& worldDelta) const { return glm::inverse(unit->transform().rotation()) * worldDelta; }

    StageHarness stage;
    GameObject* unit = nullptr;
    SpriteAnimator* anim = nullptr;
    SpriteRenderer* sr = nullptr;
};

std::vector<int> repeatEach(std::initializer_list<int> frames, int times) {
    std::vector<int> out;
    for (int f : frames)
        for (int i = 0; i < times; ++i) out.push_back(f);
    return out;
}

TEST_F(Animator, IdleLoopShowsEachFrameForATenthOfASecondAndRepeats) {
    anim->idle_anim = strip(4);
    anim->startIdle();
    EXPECT_EQ(shown(anim->idle_anim), 0); // frame 0 at once
    // Frame 0 for the remaining 4 frames of its 0.1 s, then 1, 2, 3, 0, 1 for 5 frames each.
    std::vector<int> expected = repeatEach({0}, 4);
    for (int f : repeatEach({1, 2, 3, 0, 1}, 5)) expected.push_back(f);
    EXPECT_EQ(record(anim->idle_anim, static_cast<int>(expected.size())), expected);
}

TEST_F(Animator, AttackLoopHandsOverToIdleAndOneFrameIdleRestarts) {
    anim->idle_anim = strip(4);
    anim->atk1_anim = strip(3);
    anim->startIdle();
    stage.frames(7);
    anim->startAtk1();
    EXPECT_EQ(shown(anim->atk1_anim), 0);
    std::vector<int> atk = record(anim->atk1_anim, 14);
    EXPECT_EQ(atk, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
    std::vector<int> idle = record(anim->idle_anim, 6);
    EXPECT_EQ(idle, (std::vector<int>{0, 0, 0, 0, 0, 1}));

    // A one-frame idle strip keeps that frame; the loop restarts itself without piling up.
    anim->idle_anim = strip(1);
    anim->startIdle();
    const std::size_t sequences = stage.engine.scheduler().sequenceCount();
    EXPECT_EQ(record(anim->idle_anim, 30), std::vector<int>(30, 0));
    EXPECT_EQ(stage.engine.scheduler().sequenceCount(), sequences);

    // An empty or missing strip ends the loop at once and keeps the sprite.
    const auto before = sr->sprite;
    anim->atk2_anim.clear();
    anim->startAtk2();
    stage.frames(20);
    EXPECT_EQ(sr->sprite, before);
}

TEST_F(Animator, FloatingLegsFromAGivenPoint) {
    anim->currentFloatValue = 3;
    anim->isFloatingUp = false;
    std::vector<float> steps;
    Vec3 last = unit->transform().position();
    anim->startFloating();
    for (int i = 0; i < 70; ++i) { // 1.4 s: 7 steps, one every 0.2 s
        const Vec3 now = unit->transform().position();
        if (glm::length(now - last) > 1e-5f) {
            steps.push_back(local(now - last).y);
            last = now;
        }
        stage.frames(1);
    }
    ASSERT_EQ(steps.size(), 7u);
    const std::vector<float> expected = {-0.1f, -0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_NEAR(steps[i], expected[i], 1e-4f) << i;
}

TEST_F(Animator, AirUnitFloatsOnceThenIdlesThenHoldsFrameZeroWhileFloating) {
    anim->idle_anim = strip(4);
    anim->isAir = true;
    anim->isFloatingUp = true;
    anim->currentFloatValue = 0;
    const float y0 = unit->transform().position().y;
    anim->startFloating();
    anim->startIdle();
    const float y1 = unit->transform().position().y;
    EXPECT_GT(y1, y0); // one step
    // The idle frames once, without floating.
    std::vector<int> expected = repeatEach({0}, 4);
    for (int f : repeatEach({1, 2, 3}, 5)) expected.push_back(f);
    EXPECT_EQ(record(anim->idle_anim, 19), expected);
    EXPECT_FLOAT_EQ(unit->transform().position().y, y1);
    // Then frame 0 held while floating.
    const auto held = record(anim->idle_anim, 40);
    EXPECT_EQ(held, std::vector<int>(40, 0));
    EXPECT_GT(unit->transform().position().y, y1);
}

TEST_F(Animator, FlashesOverlapAndDeathTurnsGreyThenWhite) {
    anim->hitColorChange(Color::red());
    EXPECT_EQ(sr->color, Color::red());
    stage.frames(10); // 0.2 s
    anim->hitColorChange(Color::red());
    stage.frames(4);
    EXPECT_EQ(sr->color, Color::red());
    stage.frames(1); // 0.3 s after the first flash: its timer turns the second one white
    EXPECT_EQ(sr->color, Color::white());
    anim->hitColorChange(Color(0, 0, 1, 1));
    stage.frames(9);
    EXPECT_EQ(sr->color, Color(0, 0, 1, 1));
    stage.frames(1); // the second timer
    EXPECT_EQ(sr->color, Color::white());

    stage.frames(20);
    anim->hitColorChange(Color::red());
    stage.frames(5);
    anim->setDie();
    EXPECT_EQ(sr->color, Color::fromBytes(128, 128, 128));
    stage.frames(10);
    EXPECT_EQ(sr->color, Color::white());
}

TEST_F(Animator, HitShakeEndsWhereItStarted) {
    const Vec3 start = unit->transform().position();
    anim->startGetHitAnimation();
    EXPECT_NEAR(local(unit->transform().position() - start).x, -0.3f, 1e-4f);
    stage.frames(1);
    expectNear(unit->transform().position(), start);
    stage.frames(1);
    EXPECT_NEAR(local(unit->transform().position() - start).x, 0.3f, 1e-4f);
    stage.frames(5);
    expectNear(unit->transform().position(), start);
}

TEST_F(Animator, ShotDownAirUnitFallsTwentyStepsAndLosesItsSprite) {
    for (const char* name : {"c0", "e0"}) {
        SCOPED_TRACE(name);
        unit->name = name;
        unit->transform().setPosition({0, 0, 0});
        sr->sprite = strip(1)[0];
        anim->isAir = true;
        anim->idle_anim = strip(2);
        anim->startIdle();
        const Vec3 start = unit->transform().position();
        anim->setDie();
        GameObject* fire = stage.scene().findAny("WFXMR_Fire Natural Circle (Black Smoke)");
        ASSERT_TRUE(fire);
        int moves = 1;
        Vec3 last = unit->transform().position();
        for (int i = 0; i < 80; ++i) { // 20 waits of 0.05 s, three frames each
            stage.frames(1);
            if (glm::length(unit->transform().position() - last) > 1e-5f) ++moves;
            last = unit->transform().position();
        }
        EXPECT_EQ(moves, 20);
        const float dir = name[0] == 'e' ? -1.0f : 1.0f;
        expectNear(local(unit->transform().position() - start), {4 * dir, -4, 0});
        EXPECT_FALSE(sr->sprite);
        EXPECT_FALSE(stage.scene().findAny("WFXMR_Fire Natural Circle (Black Smoke)"));
        EXPECT_TRUE(stage.scene().findAny("WFXMR_ExplosiveSmoke Big"));
        EXPECT_EQ(sr->color, Color::fromBytes(128, 128, 128));
        stage.frames(150); // the explosion removes itself once played out
        EXPECT_FALSE(stage.scene().findAny("WFXMR_ExplosiveSmoke Big"));
    }
}

TEST_F(Animator, GroundUnitDiesWithoutFalling) {
    sr->sprite = strip(1)[0];
    anim->idle_anim = strip(4);
    anim->startIdle();
    const Vec3 start = unit->transform().position();
    anim->setDie();
    stage.frames(60);
    expectNear(unit->transform().position(), start);
    EXPECT_TRUE(sr->sprite);
    EXPECT_FALSE(stage.scene().findAny("WFXMR_Fire Natural Circle (Black Smoke)"));
}

} // namespace
} // namespace gv::test
