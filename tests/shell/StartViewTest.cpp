// The one start-up path: what stops a start and where it stops, and the order of a start that
// succeeds (the host's preparation before the first scene, the frame duration of an offscreen view).
#include "platform/core/log.hpp"
#include "shell/StartView.hpp"
#include "support/TestSettings.hpp"

#include <gtest/gtest.h>

namespace gv::test {
namespace {

// Runs startView with settings and options that must fail, then with ones that must succeed. For a
// failure, the stage and problems of the StartError are compared, and a flag set by the prepare
// callback tells whether an engine existed by then. For a success, the callback looks at the
// engine halfway through the start, and the returned view is checked afterwards. Each start gets
// its own copy of the test settings, so no bad value carries over.
TEST(StartView, ABadSettingOrAMissingSceneStopsTheStartAtItsStage) {
    using Stage = StartError::Stage;
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> set;
        bool strict;
        int scene;
        Stage stage;
        std::vector<std::string> problems;
    } cases[] = {
        {"two bad values, all named",
         {{"server.port", "abc"}, {"splash.frames", "2.5"}},
         false,
         0,
         Stage::Settings,
         {"server.port=abc: not a number", "splash.frames=2.5: not a whole number"}},
        {"an unknown key, when asked", {{"sever.port", "1"}}, true, 0, Stage::Settings,
         {"unknown setting sever.port (nothing reads it)"}},
        {"a scene outside the list", {}, false, 7, Stage::Scene,
         {"cannot start scene 7 from " GV_SOURCE_DIR "/content: no scene with index 7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s = testSettings();
        for (const auto& [k, v] : c.set) s.set(k, v);
        StartOptions o;
        o.draw = false;
        o.scene = c.scene;
        o.unknownSettingsAreErrors = c.strict;
        bool prepared = false;
        o.prepare = [&](Engine&) { prepared = true; };
        try {
            startView(s, {}, o);
            // Reached when nothing was thrown; it records the failure and lets the remaining cases
            // run.
            ADD_FAILURE() << "started";
        } catch (const StartError& e) {
            EXPECT_EQ(e.stage, c.stage);
            EXPECT_EQ(e.problems, c.problems);
            // The exception's own text is the first problem, here server.port=abc when two values
            // are bad. Comparing with a std::string compares the characters, not the pointers.
            EXPECT_EQ(e.what(), c.problems.front());
            EXPECT_EQ(prepared, c.stage != Stage::Settings) << "settings are checked before the engine is made";
        }
    }
    // Without asking, an unknown key is a warning and the view starts.
    Settings s = testSettings();
    s.set("sever.port", "1");
    LogCapture log;
    StartOptions o;
    o.draw = false;
    o.prepare = [](Engine& e) { e.host().setSink([](const std::string&, const std::string&, const std::string&) {}); };
    // The returned view is dropped at once; only the start and its log matter here.
    EXPECT_NO_THROW(startView(s, {}, o));
    EXPECT_TRUE(log.contains("gameview: unknown setting sever.port (nothing reads it)"));
}

// The size is already known inside prepare, though the scene and renderer are still null, so it
// has to come from the render options.
TEST(StartView, TheHostPreparesTheEngineBeforeItDrawsOrLoadsAndOffscreenFramesHaveTheirFixedLength) {
    RenderOptions render;
    render.headless = true;
    render.width = 320;
    render.height = 200;
    StartOptions o;
    o.scene = 1;
    o.offscreenFrameSeconds = 0.05;
    bool prepared = false;
    o.prepare = [&](Engine& e) {
        prepared = true;
        EXPECT_EQ(e.scene(), nullptr);
        EXPECT_EQ(e.renderer(), nullptr);
        EXPECT_EQ(e.viewSize(), Vec2i(320, 200));
    };
    StartedView view = startView(testSettings(), render, o);
    EXPECT_TRUE(prepared);
    ASSERT_NE(view.engine->scene(), nullptr);
    EXPECT_EQ(view.engine->scene()->index(), 1);
    ASSERT_NE(view.renderer, nullptr);
    EXPECT_EQ(view.engine->renderer(), view.renderer);
    EXPECT_TRUE(view.headless);
    EXPECT_EQ(view.renderer->viewSize(), Vec2i(320, 200));
    // No frameSeconds was given, so the offscreen length applies.
    EXPECT_EQ(view.engine->clock().fixedFrameDuration(), 0.05);

    // A fixed frame duration of its own wins; without drawing the view counts as offscreen.
    o.prepare = nullptr;
    o.draw = false;
    o.frameSeconds = 0.2;
    // offscreenFrameSeconds is still 0.05 in these options, so reading 0.2 below shows which of
    // the two wins.
    StartedView logic = startView(testSettings(), render, o);
    EXPECT_EQ(logic.renderer, nullptr);
    EXPECT_TRUE(logic.headless);
    EXPECT_EQ(logic.engine->clock().fixedFrameDuration(), 0.2);
}

} // namespace
} // namespace gv::test
