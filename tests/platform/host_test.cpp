// The host's command queue: what a post may hold, how full the queue may get, how much of it one
// frame runs, dropping it, and how much of a command's text a log line shows.
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gv;

namespace {

// The scene side of the queue: note records its payloads in the order they run, drop calls back
// into the test, and fail gives its payload to parseInt to provoke an error.
struct Receiver : Behaviour, HostCommandTarget {
    std::vector<std::string> seen;
    // Set this before a drop command runs, since calling an empty std::function throws
    // std::bad_function_call.
    std::function<void()> onDrop;
    CommandTable table;
    Receiver() {
        table.add("note", [this](const std::string& p) { seen.push_back(p); })
            .add("drop", [this](const std::string&) { onDrop(); })
            .add("fail", [](const std::string& p) { parseInt(p); });
    }
    const CommandTable& commandTable() const override { return table; }
};

struct HostQueue : ::testing::Test {
    explicit HostQueue(std::vector<std::pair<std::string, std::string>> settings = {}) : engine(make(settings)) {
        engine.setSceneList({{"empty", [](Scene&) {}}});
        engine.loadScene(0);
        engine.clock().setFixedFrameDuration(0.1);
        receiver = &engine.scene()->createObject("receiver").addComponent<Receiver>();
    }
    // Static because it runs in the initialiser of engine, before the fixture is fully built.
    static Settings make(const std::vector<std::pair<std::string, std::string>>& settings) {
        Settings s = Settings::defaults();
        s.set("host.maxNameBytes", "8");
        s.set("host.maxPayloadBytes", "100");
        s.set("host.maxQueuedCommands", "5");
        // Four commands "note" with a payload of 100 bytes fit, and one more with an empty one.
        s.set("host.maxQueuedBytes", std::to_string(4 * (sizeof(HostCommand) + 104) + sizeof(HostCommand) + 10));
        s.set("host.maxCommandsPerFrame", "3");
        // Applied last, so that a derived fixture can replace the small limits above.
        for (const auto& [k, v] : settings) s.set(k, v);
        return s;
    }
    HostBridge& host() { return engine.host(); }
    Engine engine;
    Receiver* receiver = nullptr;
};

} // namespace

// A post gives back a refusal, or something that tests false when the command was queued, so
// EXPECT_FALSE around a post means it was accepted.
TEST_F(HostQueue, PostsPastTheLimitsAreRefusedWithNothingQueued) {
    using Why = PostRefusal::Why;
    struct Case {
        std::string name, payload;
        Why why;
        const char* text;
    };
    // Each row is one byte over its limit: a name of 9 against 8, a payload of 101 against 100.
    const Case cases[] = {
        {"ninechars", "", Why::TooLong, "its name is longer than host.maxNameBytes (8 bytes)"},
        {"note", std::string(101, 'p'), Why::TooLong, "its payload of 101 bytes is longer than host.maxPayloadBytes (100)"},
    };
    for (const Case& c : cases) {
        const auto r = host().post(c.name, c.payload);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->why, c.why);
        EXPECT_NE(r->text.find(c.text), std::string::npos) << r->text;
    }
    EXPECT_EQ(host().pendingCount(), 0u);

    // Five commands fill the queue by count; a sixth, or an action, is refused until a frame ran.
    LogCapture log;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(host().post("note", std::to_string(i)));
    auto full = host().post("note", "5");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->why, Why::Full);
    EXPECT_NE(full->text.find("the queue is full (5 commands waiting, host.maxQueuedCommands 5)"), std::string::npos) << full->text;
    EXPECT_TRUE(host().postAction("an action", [] {}));
    EXPECT_TRUE(host().post("note", "6"));
    // Three posts met the full queue (note 5, the action and note 6) and share this one error.
    EXPECT_EQ(log.errors().size(), 1u) << "the log says it once";
    engine.frame();
    // The frame ran three of the five commands, so two are waiting and this one makes three.
    EXPECT_FALSE(host().post("note", "7")) << "room again after a frame";
    // Without this the three left over would bring the count limit of 5 into play before the byte
    // limit.
    host().clear();

    // Long payloads fill it by bytes first.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(host().post("note", std::string(100, 'x')));
    full = host().post("note", std::string(100, 'x'));
    ASSERT_TRUE(full);
    EXPECT_NE(full->text.find("bytes waiting, host.maxQueuedBytes"), std::string::npos) << full->text;
    // Four long notes take 4 * (sizeof(HostCommand) + 104), which leaves sizeof(HostCommand) + 10
    // of the byte limit. Another long note needs 104 on top of the struct and is refused; an empty
    // one needs only the 4 of its name, and is the fifth and last by count.
    EXPECT_FALSE(host().post("note", "")) << "a short one still fits";
}

TEST_F(HostQueue, AFrameRunsItsShareInOrderAndTheRestInTheNextFrames) {
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(host().post("note", std::to_string(i)));
    engine.frame();
    EXPECT_EQ(receiver->seen, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(host().pendingCount(), 2u);
    ASSERT_FALSE(host().post("note", "5"));
    engine.frame();
    // The second frame takes 3 and 4 from the backlog before the newer 5, which just fills its
    // share of three.
    EXPECT_EQ(receiver->seen, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

TEST_F(HostQueue, DroppingTheQueueStopsADispatchUnderWay) {
    // As gv_destroy does from another thread while a frame runs the backlog.
    receiver->onDrop = [this] { host().clear(); };
    ASSERT_FALSE(host().post("note", "before"));
    ASSERT_FALSE(host().post("drop", ""));
    ASSERT_FALSE(host().post("note", "after"));
    // All three commands fit in one frame's share, so only the clear() made inside drop can keep
    // the last note from running.
    engine.frame();
    EXPECT_EQ(receiver->seen, std::vector<std::string>{"before"});
    EXPECT_FALSE(host().hasPending());
}

// Raises the size limits so that texts of millions of bytes get through post() and reach the log
// lines. The share of three commands per frame stays.
struct HostLogLines : HostQueue {
    HostLogLines() : HostQueue({{"host.maxNameBytes", "10000000"}, {"host.maxPayloadBytes", "10000000"},
                                {"host.maxQueuedBytes", "100000000"}}) {}
};

TEST_F(HostLogLines, OutsideTextInALogLineIsCutToAShortHeadWithItsLength) {
    LogCapture log;
    const std::string hugeName(2'000'000, 'n'), hugePayload(3'000'000, 'p');
    // The name has no entry in the table, yet post() accepts it: the lookup happens when the frame
    // runs the command.
    ASSERT_FALSE(host().post(hugeName, "x"));
    ASSERT_FALSE(host().post("fail", hugePayload));
    engine.frame();
    const auto errors = log.errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Unknown host command: " + std::string(100, 'n') + "... (2000000 bytes)"), std::string::npos);
    EXPECT_NE(errors[1].find("fail(" + std::string(100, 'p') + "... (3000000 bytes)) failed"), std::string::npos);
    // The payload appears twice in this line, once in the call and once in the parse error, and
    // each is cut by itself. Two heads of 100 bytes plus the wording stay below the 400 checked
    // next.
    EXPECT_NE(errors[1].find("not an integer: \"" + std::string(100, 'p') + "... (3000000 bytes)\""), std::string::npos);
    for (const auto& e : errors) EXPECT_LT(e.size(), 400u);
    // However a line was made, it is never huge.
    Log::info(std::string(100000, 'z'));
    EXPECT_LE(log.lines().back().text.size(), Log::kMaxLineBytes + 32);
}
