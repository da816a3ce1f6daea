// Input from SDL events as the system delivers them: mouse as the primary pointer, fingers as
// touches (a pinch gives two), wheel as scroll, keys by the names scripts use, quit.
#include "platform/backend/sdl_input.hpp"
#include "platform/backend/sdl_renderer.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_error.hpp"

#include "support/SdlEvents.hpp"

#include <algorithm>

#include <gtest/gtest.h>

using namespace gv;
using namespace gv::test;

namespace {

// Runs posted SDL events through a real headless renderer and engine, then checks what a script
// would read from Input. The tests post events, call step() to poll and run one frame, and read
// the state that frame left behind. The 200 by 100 window fixes the numbers in the expectations,
// including the flip from SDL's downward y to a y counted from the bottom.
struct InputFixture : ::testing::Test {
    static constexpr int kW = 200, kH = 100;
    Engine engine;
    SdlRenderer* sdl = nullptr;
    // Optional because it needs the renderer, which exists only once the constructor body runs.
    // Declared after engine, so it is destroyed before it.
    std::optional<SdlInput> events;
    InputFixture() {
        engine.clock().setFixedFrameDuration(0.02);
        RenderOptions o;
        o.headless = true;
        o.width = kW;
        o.height = kH;
        auto r = createSdlRenderer(o);
        // The raw pointer is taken before the move on the next line empties r; events needs it
        // afterwards.
        sdl = r.get();
        engine.setRenderer(std::move(r));
        events.emplace(sdl);
        engine.setSceneList({{"input", [](Scene&) {}}});
        engine.loadScene(0);
        events->poll(engine.input()); // drop whatever an earlier test left queued
        engine.frame();
    }
    // Delivers what was posted and runs the frame in which it takes effect.
    bool step() {
        // Polling comes first so the frame sees the new events. The result is kept until after the
        // frame, so even a quit still runs one.
        const bool running = events->poll(engine.input());
        engine.frame();
        return running;
    }
    Input& input() { return engine.input(); }
};

} // namespace

TEST_F(InputFixture, MouseIsThePrimaryPointerWithYFromTheBottom) {
    sdl_events::mouseButton(30, 20, true);
    ASSERT_TRUE(step());
    EXPECT_TRUE(input().getMouseButtonDown(0));
    EXPECT_TRUE(input().getMouseButton(0));
    // SDL y 20 in a window 100 high becomes 80.
    EXPECT_EQ(input().mousePosition(), Vec2(30, kH - 20));
    // An assert rather than an expect, so getTouch(0) is not reached without a touch.
    ASSERT_EQ(input().touchCount(), 1);
    EXPECT_EQ(input().getTouch(0).fingerId, 0);
    EXPECT_EQ(input().getTouch(0).phase, TouchPhase::Began);

    sdl_events::mouseMotion(50, 40);
    step();
    EXPECT_FALSE(input().getMouseButtonDown(0));
    EXPECT_EQ(input().mousePosition(), Vec2(50, kH - 40));
    ASSERT_EQ(input().touchCount(), 1);
    EXPECT_EQ(input().getTouch(0).phase, TouchPhase::Moved);
    // From (30, 80) to (50, 60): moving down the window gives a negative y delta.
    EXPECT_EQ(input().getTouch(0).deltaPosition, Vec2(20, -20));

    sdl_events::mouseButton(50, 40, false);
    step();
    EXPECT_TRUE(input().getMouseButtonUp(0));
    EXPECT_FALSE(input().getMouseButton(0));
    // The touch count is checked one frame after the release, separately from the button-up edge.
    step();
    EXPECT_EQ(input().touchCount(), 0);
}

TEST_F(InputFixture, HoverMovesThePointerWithoutATouch) {
    sdl_events::mouseMotion(10, 10);
    step();
    EXPECT_EQ(input().mousePosition(), Vec2(10, kH - 10));
    EXPECT_FALSE(input().getMouseButton(0));
    EXPECT_EQ(input().touchCount(), 0);
}

TEST_F(InputFixture, TwoFingersAreTwoTouchesAndTheFirstIsThePrimaryPointer) {
    sdl_events::finger(7001, 0.25f, 0.5f, PointerAction::Down);
    sdl_events::finger(7002, 0.75f, 0.5f, PointerAction::Down);
    step();
    ASSERT_EQ(input().touchCount(), 2);
    // Sorted so the test does not depend on the order in which touches are listed.
    std::vector<int> ids{input().getTouch(0).fingerId, input().getTouch(1).fingerId};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{0, 1}));
    EXPECT_TRUE(input().getMouseButtonDown(0));
    // Finger positions are fractions of the window: 0.25 of 200 and 0.5 of 100 give (50, 50).
    EXPECT_EQ(input().mousePosition(), Vec2(50, 50));

    // Pinch: both move apart.
    sdl_events::finger(7001, 0.1f, 0.5f, PointerAction::Move);
    sdl_events::finger(7002, 0.9f, 0.5f, PointerAction::Move);
    step();
    ASSERT_EQ(input().touchCount(), 2);
    for (const Touch& t : input().touches()) {
        EXPECT_EQ(t.phase, TouchPhase::Moved);
        // The fingers go from x 50 to 20 and from 150 to 180, so the deltas differ only in sign.
        EXPECT_FLOAT_EQ(std::abs(t.deltaPosition.x), 30);
    }

    // The second finger lifts; a new finger takes the lowest free id again.
    sdl_events::finger(7002, 0.9f, 0.5f, PointerAction::Up);
    step();
    step();
    ASSERT_EQ(input().touchCount(), 1);
    sdl_events::finger(7003, 0.5f, 0.1f, PointerAction::Down);
    step();
    ASSERT_EQ(input().touchCount(), 2);
    // Without this flag the loop would pass even if no touch had begun.
    bool sawNew = false;
    for (const Touch& t : input().touches())
        if (t.phase == TouchPhase::Began) {
            sawNew = true;
            // Finger 7001 still holds id 0, so 7003 gets the 1 that 7002 gave up.
            EXPECT_EQ(t.fingerId, 1);
            EXPECT_EQ(t.position, Vec2(100, 90));
        }
    EXPECT_TRUE(sawNew);
    sdl_events::finger(7001, 0.1f, 0.5f, PointerAction::Up);
    sdl_events::finger(7003, 0.5f, 0.1f, PointerAction::Up);
    step();
    // Lifting the first finger also releases the primary button.
    EXPECT_TRUE(input().getMouseButtonUp(0));
    step();
    EXPECT_EQ(input().touchCount(), 0);
    // A finger that never went down (started before the window had focus) is ignored.
    sdl_events::finger(9999, 0.5f, 0.5f, PointerAction::Move);
    step();
    EXPECT_EQ(input().touchCount(), 0);
}

TEST_F(InputFixture, WheelIsTheScrollDelta) {
    sdl_events::mouseWheel(2);
    step();
    EXPECT_FLOAT_EQ(input().scrollDelta(), 2);
    sdl_events::mouseWheel(-1);
    step();
    EXPECT_FLOAT_EQ(input().scrollDelta(), -1);
    // A frame without a wheel event reads zero; the delta does not carry over.
    step();
    EXPECT_FLOAT_EQ(input().scrollDelta(), 0);
}

TEST_F(InputFixture, KeysArriveUnderTheScriptNames) {
    // SDL key name first, script name second. Lowercasing alone is not enough: "PageUp" gains a
    // space and "Keypad 1" becomes "[1]".
    const std::pair<const char*, const char*> cases[] = {
        {"Space", "space"}, {"G", "g"}, {"R", "r"}, {"Escape", "escape"}, {"Left", "left"},
        {"Return", "return"}, {"Left Shift", "left shift"}, {"PageUp", "page up"}, {"Keypad 1", "[1]"},
    };
    for (auto [sdlName, name] : cases) {
        sdl_events::key(sdlName, true);
        step();
        EXPECT_TRUE(input().getKeyDown(name)) << sdlName;
        EXPECT_TRUE(input().getKey(name)) << sdlName;
        // Released in a separate frame so that the down and up edges can each be observed.
        sdl_events::key(sdlName, false);
        step();
        EXPECT_TRUE(input().getKeyUp(name)) << sdlName;
        EXPECT_FALSE(input().getKey(name)) << sdlName;
    }
    EXPECT_THROW(sdl_events::key("NoSuchKey", true), GameError);
}

TEST_F(InputFixture, QuitEndsTheEventLoop) {
    // An idle poll must report running, otherwise the false below would prove nothing.
    EXPECT_TRUE(step());
    sdl_events::quit();
    EXPECT_FALSE(step());
}
