// The desktop host's window keys, driven as a person drives them: SDL key events pushed into the
// event queue, then the window's own loop (WindowHost::turn) takes them up. The window is drawn
// offscreen (SDL's offscreen video driver), so no display is needed.
#include "gameview/window.hpp"

#include "support/SdlEvents.hpp"
#include "support/TempDir.hpp"

#include "platform/components/camera.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/io/resources.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace gv;
using namespace gv::app;
namespace events = gv::test::sdl_events;
namespace fs = std::filesystem;

/// Remembers every key the scene saw go down.
class KeyWatcher : public Behaviour {
public:
    static inline std::vector<std::string> seen;
    void update() override {
        const Input& in = Engine::current().input();
        for (const char* k : {"f3", "f11", "f12", "p", "pause", ".", "q", "escape", "return", "g"})
            if (in.getKeyDown(k)) seen.emplace_back(k);
    }
};

struct WindowFixture : ::testing::Test {
    static constexpr int kW = 320, kH = 200;
    gv::test::TempDir tmp;
    Engine engine;
    SdlRenderer* view = nullptr;
    std::optional<SdlInput> input;
    std::optional<WindowHost> window;

    WindowFixture() {
        KeyWatcher::seen.clear();
        engine.setSceneList({{"watch", [](Scene& s) {
                                  auto& cam = s.createObject("Main Camera");
                                  cam.transform().setPosition({0, 0, -10});
                                  cam.addComponent<Camera>().backgroundColor = {1, 1, 1, 1};
                                  s.createObject("Watcher").addComponent<KeyWatcher>();
                              }}});
        RenderOptions o;
        o.width = kW;
        o.height = kH;
        o.vsync = false;
        o.font = engine.resources().uiFont().string();
        auto r = createSdlRenderer(o);
        view = r.get();
        engine.setRenderer(std::move(r));
        engine.loadScene(0);
        input.emplace(view);
        input->poll(engine.input()); // drop whatever an earlier test left queued
    }
    void open(WindowOptions o = {}) {
        o.screenshots = tmp / "shots";
        o.script = "demo/battle.gvs";
        window.emplace(engine, *view, *input, nullptr, o);
    }
    /// A key pressed and let go, with Ctrl or Alt held when asked.
    static void press(const std::string& key, bool ctrl = false, bool alt = false) {
        events::key(key, true, ctrl, alt);
        events::key(key, false, ctrl, alt);
    }
    std::uint64_t frames() { return engine.clock().frameCount(); }
    /// The red of the view's pixel (x, y) from the top-left.
    int redAt(int x, int y) const { return view->readPixels()[(static_cast<std::size_t>(y) * kW + x) * 4]; }
};

TEST_F(WindowFixture, HostKeysNeverReachTheSceneAndOtherKeysDo) {
    open();
    for (const char* k : {"F11", "F12", "F3", "P", "P", "G"}) press(k);
    ASSERT_TRUE(window->turn());
    ASSERT_TRUE(window->turn()); // the frame after the pause takes up the key queued for the scene
    EXPECT_EQ(KeyWatcher::seen, std::vector<std::string>{"g"});
    // Keys the host does not claim go to the scene: plain Q and Enter, and "." while not paused.
    for (const char* k : {"Q", "Return", "."}) press(k);
    ASSERT_TRUE(window->turn());
    const std::set<std::string> seen(KeyWatcher::seen.begin(), KeyWatcher::seen.end());
    EXPECT_EQ(seen, (std::set<std::string>{"g", "q", "return", "."}));
}

TEST_F(WindowFixture, QuitKeysEndTheLoopAndEscapeCanBeTheScenes) {
    struct Case {
        std::string key;
        bool ctrl;
        bool escapeToScene;
        bool quits;
    };
    const Case cases[] = {
        {"Q", true, false, true},
        {"Escape", false, false, true},
        {"Escape", false, true, false},
        {"Q", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + (c.escapeToScene ? " with host.escapeToScene" : ""));
        KeyWatcher::seen.clear();
        WindowOptions o;
        o.escapeToScene = c.escapeToScene;
        open(o);
        ASSERT_TRUE(window->turn());
        press(c.key, c.ctrl);
        EXPECT_EQ(window->turn(), !c.quits);
        EXPECT_EQ(window->exitCode(), 0);
        if (!c.quits) {
            EXPECT_EQ(KeyWatcher::seen, std::vector<std::string>{"escape"});
        }
        window.reset();
    }
    // Closing the window ends it too.
    open();
    events::quit();
    EXPECT_FALSE(window->turn());
}

TEST_F(WindowFixture, PauseHoldsTheSceneAndDotRunsOneFrameOfTheStepLength) {
    WindowOptions o;
    o.stepSeconds = 0.25;
    open(o);
    ASSERT_TRUE(window->turn());
    press("Pause");
    ASSERT_TRUE(window->turn());
    EXPECT_TRUE(window->paused());
    const auto held = frames();
    const double time = engine.clock().time();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(window->turn());
    EXPECT_EQ(frames(), held);
    EXPECT_NE(window->title().find("paused"), std::string::npos) << window->title();

    press(".");
    press(".");
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(window->turn());
    EXPECT_EQ(frames(), held + 2);
    EXPECT_DOUBLE_EQ(engine.clock().time(), time + 0.5); // a step is one frame of the step length
    EXPECT_TRUE(KeyWatcher::seen.empty());

    // P goes on; the first frame after the pause is one nominal frame, not the pause's length.
    press("P");
    ASSERT_TRUE(window->turn());
    EXPECT_FALSE(window->paused());
    EXPECT_DOUBLE_EQ(engine.clock().time(), time + 0.5 + 1.0 / 60);
    ASSERT_TRUE(window->turn());
    EXPECT_EQ(frames(), held + 4);
    EXPECT_EQ(window->title().find("paused"), std::string::npos) << window->title();
}

TEST_F(WindowFixture, FullscreenTogglesWithF11AndAltEnter) {
    open();
    ASSERT_TRUE(window->turn());
    ASSERT_FALSE(view->fullscreen());
    press("F11");
    ASSERT_TRUE(window->turn());
    EXPECT_TRUE(view->fullscreen());
    press("Return", false, true);
    ASSERT_TRUE(window->turn());
    EXPECT_FALSE(view->fullscreen());
}

TEST_F(WindowFixture, F12WritesNumberedScreenshotsOfTheView) {
    open();
    ASSERT_TRUE(window->turn());
    press("F12");
    press("F12");
    ASSERT_TRUE(window->turn());
    for (const char* name : {"gameview-001.png", "gameview-002.png"}) {
        const fs::path shot = tmp / "shots" / name;
        ASSERT_TRUE(fs::exists(shot)) << shot;
        EXPECT_GT(fs::file_size(shot), 100u);
    }
    EXPECT_FALSE(fs::exists(tmp / "shots/gameview-003.png"));
}

TEST_F(WindowFixture, TheTitleNamesTheSceneAndTheScript) {
    open();
    ASSERT_TRUE(window->turn());
    EXPECT_EQ(view->title(), "watch (scene 0) - demo/battle.gvs - gameview");
}

TEST_F(WindowFixture, TheFrameRateLineAndTheHintAreDrawnOverTheView) {
    open();
    ASSERT_TRUE(window->turn());
    EXPECT_EQ(redAt(12, 12), 255); // the white background
    press("F3");
    ASSERT_TRUE(window->turn());
    EXPECT_TRUE(window->frameRateShown());
    EXPECT_LT(redAt(12, 12), 128); // the line's dark box

    // The line counts frames in half-seconds of real time: turns until it has counted some (for
    // at most 30 s).
    const auto start = std::chrono::steady_clock::now();
    while (window->frameRateText().empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        ASSERT_TRUE(window->turn());
    EXPECT_TRUE(std::regex_match(window->frameRateText(), std::regex(R"(\d+\.\d ms a frame, \d+ fps)")))
        << window->frameRateText();

    WindowOptions o;
    o.hint = "No script given.";
    window.reset();
    open(o);
    ASSERT_TRUE(window->turn());
    EXPECT_FALSE(window->frameRateShown());
    EXPECT_LT(redAt(12, 12), 128); // the hint's box
}

TEST(WindowKeys, TheDocsListEveryActionWithItsKeys) {
    std::ifstream in(std::string(GV_SOURCE_DIR) + "/docs/gameview.md");
    ASSERT_TRUE(in);
    std::vector<std::string> documented;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| Keys |", 0) == 0) inTable = true;
        else if (inTable && line.rfind("|---", 0) == 0) continue;
        else if (inTable && line.rfind("| ", 0) != 0) inTable = false;
        else if (inTable) documented.push_back(line.substr(2, line.find(" |", 2) - 2));
    }
    std::vector<std::string> keys;
    for (const WindowKeyInfo& k : windowKeys()) keys.push_back(k.keys);
    EXPECT_EQ(documented, keys);
}

} // namespace
