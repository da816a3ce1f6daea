// The desktop host's script runner driven in-process: exact frame counts, game-time waits and
// the @await bookkeeping, against a scene whose command receiver sends host messages on demand.
#include "gameview/dump.hpp"
#include "gameview/script.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {

using namespace gv;
using namespace gv::app;

/// Commands: "say TEXT" sends TEXT at once; "sayIn S TEXT" sends TEXT after S seconds; "moveTo X"
/// puts the object at x = X. While the primary pointer is held the object follows it; while
/// "left shift" is held it is twice its size.
class Speaker : public Behaviour, public HostCommandTarget {
public:
    Speaker() {
        table_.add("say", [](const std::string& p) { Engine::current().host().callStatic("test.Host", "m", p); })
            .add("sayIn",
                 [this](const std::string& p) {
                     const auto space = p.find(' ');
                     const double s = parseDouble(p.substr(0, space));
                     const std::string text = p.substr(space + 1);
                     // The text is captured by value because the lambda runs after this handler
                     // has returned.
                     invoke([text] { Engine::current().host().callStatic("test.Host", "m", text); }, s);
                 })
            .add("moveTo", [this](const std::string& p) { transform().setPosition({parseFloat(p), 0, 0}); });
    }
    const CommandTable& commandTable() const override { return table_; }
    // Scale is written every frame whether or not the key is held, so letting go brings it back to
    // 1. The position keeps its last value once the pointer is up.
    void update() override {
        const Input& in = Engine::current().input();
        if (in.getMouseButton(0)) transform().setPosition({in.mousePosition().x, in.mousePosition().y, 0});
        transform().setLocalScale(Vec3(in.getKey("left shift") ? 2.0f : 1.0f));
    }

private:
    CommandTable table_;
};

class ScriptRunnerTest : public ::testing::Test {
protected:
    ScriptRunnerTest() : messages(out) {
        // With a fixed frame length, game time depends on the number of frames alone, which lets
        // the tests demand exact counts: 0.5 s is 30 frames on any machine.
        engine.clock().setFixedFrameDuration(1.0 / 60);
        engine.setSceneList({{"test", [](Scene& s) { s.createObject("Speaker").addComponent<Speaker>(); }}});
        engine.loadScene(0);
        messages.attach(engine);
    }

    // Each call gets its own runner, but the engine, the messages and `out` carry over: frame
    // counts grow, keys stay held and output adds up between calls.
    int run(const std::string& script) {
        std::istringstream in(script);
        StreamLineSource lines(in);
        ScriptRunner runner(engine, lines, messages);
        const int code = runner.runToEnd();
        error = runner.error();
        return code;
    }
    // Picks the dumps out of everything printed so far, since host messages land in the same
    // stream. Dumps of earlier runs are included unless the test has emptied `out`.
    std::vector<nlohmann::json> dumps() const {
        std::vector<nlohmann::json> d;
        std::istringstream lines(out.str());
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("@dump ", 0) == 0) d.push_back(nlohmann::json::parse(l.substr(6)));
        return d;
    }
    std::uint64_t frames() { return engine.clock().frameCount(); }

    LogCapture log;
    Engine engine;
    std::ostringstream out;
    HostMessages messages;
    std::string error;
};

TEST_F(ScriptRunnerTest, FramesAndWaitsRunExactFrameCounts) {
    struct Case {
        const char* script;
        std::uint64_t frames;
    };
    // At 1/60 s per frame; a wait ends at the first frame at which its time has passed.
    const std::vector<Case> cases{
        {"@frames 3\n", 3}, {"@frames 0\n", 0}, {"@wait 0.5\n", 30}, {"@wait 0\n", 0},
        {"@wait 0.01\n", 1}, {"@frames 2\n@wait 1\n", 62},
    };
    // The cases share one engine, so only the difference in its count matters. 0.01 s is shorter
    // than a frame of about 0.0167 s and still costs a whole one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto before = frames();
        EXPECT_EQ(run(c.script), kExitOk) << error;
        EXPECT_EQ(frames() - before, c.frames);
    }
}

TEST_F(ScriptRunnerTest, DumpFollowsAPathOfChildrenAndDumpAllShowsEveryObjectOfAName) {
    // Unit (first) > Part (inactive) > Tip; a second Unit > Part; three Copy objects, one inactive.
    Scene& scene = *engine.scene();
    GameObject& unit = scene.createObject("Unit");
    GameObject& part = scene.createObject("Part", &unit.transform());
    // Only Part is switched off. Tip stays on by itself, yet its dump below is expected to say
    // inactive, so `active` reports the state with the parents counted in.
    part.setActive(false);
    scene.createObject("Tip", &part.transform()).transform().setPosition({4, 0, 0});
    GameObject& second = scene.createObject("Unit");
    scene.createObject("Part", &second.transform()).transform().setPosition({9, 0, 0});
    for (int i = 1; i <= 3; ++i) {
        GameObject& copy = scene.createObject("Copy");
        copy.transform().setPosition({static_cast<float>(i), 0, 0});
        copy.setActive(i != 2);
    }
    struct Case {
        const char* what;
        const char* name; // null: "@dump null"
        float x;
    };
    // A path that breaks anywhere gives null and not an error: at the first name, at a child,
    // below the last object, or at an empty name after a closing slash.
    const Case cases[] = {{"Unit/Part", "Part", 0},      {"Unit/Part/Tip", "Tip", 4}, {"Unit/Nope", nullptr, 0},
                          {"Nope/Part", nullptr, 0},     {"Unit/Part/Tip/Tip", nullptr, 0},
                          {"Unit/", nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        out.str("");
        EXPECT_EQ(run(std::string("@dump ") + c.what + "\n"), kExitOk) << error;
        const auto d = dumps();
        ASSERT_EQ(d.size(), 1u);
        if (!c.name) {
            EXPECT_TRUE(d[0].is_null());
            continue;
        }
        EXPECT_EQ(d[0]["name"], c.name);
        EXPECT_EQ(d[0]["active"], false);
        EXPECT_EQ(d[0]["position"][0], c.x);
    }

    out.str("");
    // An unknown name prints nothing for `@dumpall`, where `@dump` prints null. The three dumps
    // are thus all copies, in creation order, the inactive one included.
    EXPECT_EQ(run("@dumpall Copy\n@dumpall Nope\n"), kExitOk) << error;
    const auto copies = dumps();
    ASSERT_EQ(copies.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copies[i]["name"], "Copy");
        EXPECT_EQ(copies[i]["position"][0], i + 1);
        EXPECT_EQ(copies[i]["active"], i != 1);
    }
    EXPECT_EQ(run("@dumpall\n"), kExitScriptError);
}

TEST_F(ScriptRunnerTest, AwaitCountsEachMessageOnceAndEarlierMessagesCount) {
    // Two messages are sent before any @await; each satisfies one @await, the third times out
    // after exactly its 1 s of game time.
    const int code = run("say Hit:1\nsay Hit:2\nsay Other\n@frames 1\n@await Hit:\n@await Hit:\n@await Hit: 1\n");
    EXPECT_EQ(code, kExitAwaitTimeout);
    EXPECT_EQ(frames(), 1u + 60u);
    EXPECT_NE(error.find("line 7"), std::string::npos) << error;
    EXPECT_NE(error.find("Hit:"), std::string::npos) << error;
    EXPECT_EQ(out.str(), "Hit:1\nHit:2\nOther\n");
}

TEST_F(ScriptRunnerTest, AwaitRunsFramesUntilALaterMessage) {
    EXPECT_EQ(run("sayIn 0.5 Late:x\n@await Late: 2\n"), kExitOk) << error;
    // The margin is one and a half frames, 0.025 s, because both the command and the delayed
    // message are taken up on frame boundaries.
    EXPECT_NEAR(engine.clock().time(), 0.5, 1.5 / 60);
    // A message that arrives while an @await with a shorter limit waits is too late for it.
    EXPECT_EQ(run("sayIn 1 Later\n@await Later 0.5\n"), kExitAwaitTimeout);
}

TEST_F(ScriptRunnerTest, DumpShowsTheEffectOfCommandsAndPointersPostedBeforeIt) {
    // There is no `@frames` here: the dump itself has to run the one frame in which the queued
    // command takes effect, otherwise it would show x = 0.
    EXPECT_EQ(run("moveTo 5\n@dump Speaker\n"), kExitOk) << error;
    EXPECT_EQ(frames(), 1u);
    EXPECT_EQ(run("@pointer 0 down 100 200\n@dump Speaker\n@pointer 0 move 300 50\n@frames 3\n@dump Speaker\n"),
              kExitOk)
        << error;
    const auto d = dumps();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0]["position"], nlohmann::json::parse("[5, 0, 0]"));
    EXPECT_EQ(d[1]["position"], nlohmann::json::parse("[100, 200, 0]"));
    // The pointer moved once and then stayed held: the object still follows it.
    EXPECT_EQ(d[2]["position"], nlohmann::json::parse("[300, 50, 0]"));
    EXPECT_EQ(d[2]["behaviours"], nlohmann::json::parse("[\"Speaker\"]"));
}

TEST_F(ScriptRunnerTest, KeysAreHeldFromDownToUpAndNamesMayHoldSpaces) {
    // The key name is all that follows `down` or `up`, so "left shift" needs no quotes. The second
    // dump comes two frames later to show that a key stays down without being repeated.
    EXPECT_EQ(run("@key down left shift\n@dump Speaker\n@frames 2\n@dump Speaker\n@key up left shift\n@dump Speaker\n"),
              kExitOk)
        << error;
    const auto d = dumps();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0]["localScale"], nlohmann::json::parse("[2, 2, 2]"));
    EXPECT_EQ(d[1]["localScale"], nlohmann::json::parse("[2, 2, 2]"));
    EXPECT_EQ(d[2]["localScale"], nlohmann::json::parse("[1, 1, 1]"));
}

TEST_F(ScriptRunnerTest, CommandsAtTheEndOfTheScriptStillRun) {
    EXPECT_EQ(run("say Last\n"), kExitOk);
    EXPECT_EQ(out.str(), "Last\n");
    EXPECT_EQ(messages.all(), std::vector<std::string>{"Last"});
}

TEST_F(ScriptRunnerTest, LinesBeforeAFailingOneHaveRunAndNoneAfterIt) {
    struct Case {
        const char* script;
        int code;
        float x;     // where the speaker ends up
        bool scaled; // "left shift" held
    };
    const Case cases[] = {
        {"moveTo 5\n@frames -3\nmoveTo 7\n", kExitScriptError, 5, false},
        {"@key down left shift\nmoveTo 2\n@nope\n", kExitScriptError, 2, true},
        {"moveTo 4\n@dump\n", kExitScriptError, 4, false},
        {"moveTo 3\n@await Never 0\nmoveTo 8\n", kExitAwaitTimeout, 3, false},
        {"@frames x\nmoveTo 6\n", kExitScriptError, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        engine.host().clear();
        // Reloading gives a new Speaker at x = 0, and the frame after it takes up the key release
        // queued at the end of the previous case.
        engine.loadScene(0);
        engine.frame();
        EXPECT_EQ(run(c.script), c.code);
        const GameObject* speaker = engine.scene()->findAny("Speaker");
        ASSERT_NE(speaker, nullptr);
        EXPECT_EQ(speaker->transform().position().x, c.x);
        EXPECT_EQ(speaker->transform().localScale().x, c.scaled ? 2.0f : 1.0f);
        engine.input().queueKey("left shift", false);
    }
}

TEST_F(ScriptRunnerTest, PayloadIsEverythingAfterTheFirstSpaceVerbatim) {
    // The second of the two spaces after `say` belongs to the payload, as does the space at the
    // end; a bare `say` sends an empty text, which prints as an empty line.
    EXPECT_EQ(run("say  two  spaces \nsay\nsay tab\there\n"), kExitOk);
    EXPECT_EQ(out.str(), " two  spaces \n\ntab\there\n");
}

TEST_F(ScriptRunnerTest, ScreenshotWithoutARendererIsAScriptError) {
    EXPECT_EQ(run("@screenshot /tmp/never.png\n@dump Speaker\n"), kExitScriptError);
    EXPECT_NE(error.find("no renderer"), std::string::npos) << error;
    EXPECT_TRUE(dumps().empty());
}

TEST(ScriptDirectives, TheDocsListExactlyTheDirectivesOfTheTable) {
    std::ifstream in(std::string(GV_SOURCE_DIR) + "/docs/gameview.md");
    ASSERT_TRUE(in);
    // The rows of the directive table: "| `@dump NAME` | ..." (a directive may have several rows).
    std::vector<std::string> documented;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| `@", 0) != 0) continue;
        // Position 3 is the `@`. In "| `@dump NAME` |" the next space or backquote is at 8, so 8 -
        // 3 = 5 characters are taken: "@dump".
        const std::string name = line.substr(3, line.find_first_of(" `", 3) - 3);
        // Only neighbouring repeats are folded, so the rows of one directive must stand together,
        // and the comparison below also demands the table's order.
        if (documented.empty() || documented.back() != name) documented.push_back(name);
    }
    std::vector<std::string> known;
    for (const DirectiveInfo& d : ScriptRunner::directives()) known.emplace_back(d.name);
    EXPECT_EQ(documented, known);
}

TEST(DumpNumbers, RoundToSixDigitsAndCleanNoiseAroundZero) {
    // 0.1f widened to double is about 0.10000000149, which six significant digits bring back to
    // 0.1. NaN becomes null because JSON has no number for it.
    EXPECT_EQ(jsonNumber(0.1f), "0.1");
    EXPECT_EQ(jsonNumber(-1.2e-7), "0");
    EXPECT_EQ(jsonNumber(-0.0), "0");
    EXPECT_EQ(jsonNumber(12345678), "1.23457e+07");
    EXPECT_EQ(jsonNumber(std::nan("")), "null");
}

} // namespace
