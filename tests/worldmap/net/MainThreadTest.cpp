// The dispatcher: queue order within and across queues, calls queued while draining, calls queued
// before the dispatcher started, failing calls, and calls from another thread.
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "worldmap/net/MainThread.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace gv;

namespace {

struct DispatcherTest : ::testing::Test {
    DispatcherTest() {
        engine.settings().set("dispatcher.frameBudget", "0"); // no wall-clock budget unless a test sets one
        engine.setSceneList({{"dispatcher", [this](Scene& s) { s.createObject("Dispatcher").addComponent<MainThread>(); }}});
        engine.clock().setFixedFrameDuration(Clock::kFixedStep);
        engine.loadScene(0);
        engine.frame(); // the dispatcher's first frame: queues emptied, executer started
    }
    Engine engine;
    std::vector<std::string> log;
    MainThread::Func f(std::string name) {
        return [this, name] { log.push_back(name); };
    }
    MainThread::Function f1(std::string name) {
        return [this, name](std::any p) { log.push_back(name + ":" + std::to_string(std::any_cast<int>(p))); };
    }
};

} // namespace

TEST_F(DispatcherTest, PassRunsTwoThenOneThenNoArgumentCallsEachInQueueOrder) {
    MainThread::Call(f("func-a"));
    MainThread::Call(f1("one-a"), 1);
    MainThread::Call([this](std::any a, std::any b) { log.push_back("two:" + std::any_cast<std::string>(a) + std::any_cast<std::string>(b)); },
                     std::string("x"), std::string("y"));
    MainThread::Call(f1("one-b"), 2);
    MainThread::Call(f("func-b"));
    EXPECT_TRUE(log.empty()) << "queued calls run only in a pass";
    engine.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"two:xy", "one-a:1", "one-b:2", "func-a", "func-b"}));
    engine.runFrames(2);
    EXPECT_EQ(log.size(), 5u) << "each entry runs once";
    EXPECT_EQ(MainThread::pendingCount(), 0u);
}

TEST_F(DispatcherTest, ADrainRunsOnlyWhatItsQueueHeldWhenItBegan) {
    MainThread::Call([this](std::any) {
        log.push_back("one-first");
        MainThread::Call(f1("one-queued-by-callback"), 3); // same queue: the next pass
        MainThread::Call(f("func-queued-by-callback"));    // a queue not drained yet: this pass
    }, 0);
    MainThread::Call(f1("one-waiting"), 2);
    MainThread::Call([this] {
        log.push_back("func-first");
        MainThread::Call([this](std::any, std::any) { log.push_back("two-next-pass"); }, 0, 0);
    });
    engine.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"one-first", "one-waiting:2", "func-first", "func-queued-by-callback"}));
    engine.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"one-first", "one-waiting:2", "func-first", "func-queued-by-callback",
                                             "two-next-pass", "one-queued-by-callback:3"}));
}

TEST_F(DispatcherTest, ACallThatQueuesItselfAgainRunsOncePerPass) {
    // As a flood would: every run queues one more. Each frame still ends, one run further.
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        MainThread::Call(again);
    };
    MainThread::Call(again);
    for (int frame = 1; frame <= 5; ++frame) {
        engine.frame();
        EXPECT_EQ(runs, frame);
    }
    MainThread::clear();
}

TEST_F(DispatcherTest, APassStopsAtItsBudgetAndTheRestRunsInOrderInTheNextPasses) {
    // A clock that advances one "millisecond" per reading, a budget of 3.5 of them: a pass reads
    // it once to begin and once after each call, so four calls fit.
    double now = 0;
    MainThread::setBudgetClock([&] { return now += 0.001; });
    MainThread::setPassBudget(0.0035);
    for (int i = 0; i < 10; ++i) MainThread::Call(f1("one"), i);
    MainThread::Call(f("func"));
    std::vector<std::size_t> perPass;
    for (int frame = 0; frame < 6 && MainThread::pendingCount() > 0; ++frame) {
        const std::size_t before = log.size();
        engine.frame();
        perPass.push_back(log.size() - before);
    }
    MainThread::setBudgetClock(nullptr);
    MainThread::setPassBudget(0);
    EXPECT_EQ(perPass, (std::vector<std::size_t>{4, 4, 3}));
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) expected.push_back("one:" + std::to_string(i));
    expected.push_back("func");
    EXPECT_EQ(log, expected) << "order kept across passes";

    // A budget smaller than any call still runs one entry per pass.
    MainThread::setBudgetClock([&] { return now += 1; });
    MainThread::setPassBudget(1e-9);
    MainThread::Call(f("a"));
    MainThread::Call(f("b"));
    engine.frame();
    EXPECT_EQ(log.back(), "a");
    engine.frame();
    EXPECT_EQ(log.back(), "b");
    MainThread::setBudgetClock(nullptr);
    MainThread::setPassBudget(0);
}

TEST_F(DispatcherTest, AFailingCallIsLoggedAndDroppedAndTheExecuterGoesOn) {
    LogCapture capture;
    MainThread::Call([](std::any) { throw GameError("broken call"); }, 0);
    MainThread::Call(f1("after"), 1);
    engine.frame();
    EXPECT_TRUE(capture.hasError("broken call"));
    EXPECT_EQ(log, (std::vector<std::string>{"after:1"}));
    MainThread::Call(f("later"));
    engine.frame();
    EXPECT_EQ(log.back(), "later");
    EXPECT_EQ(MainThread::pendingCount(), 0u);
}

TEST(Dispatcher, CallsQueuedBeforeTheDispatcherStartsAreDiscarded) {
    Engine engine;
    engine.setSceneList({{"dispatcher", [](Scene& s) { s.createObject("Dispatcher").addComponent<MainThread>(); }}});
    engine.clock().setFixedFrameDuration(Clock::kFixedStep);
    int ran = 0;
    MainThread::Call([&] { ++ran; });
    MainThread::Call([&](std::any) { ++ran; }, 1);
    engine.loadScene(0);
    engine.runFrames(3);
    EXPECT_EQ(ran, 0);
    MainThread::Call([&] { ++ran; });
    engine.runFrames(1);
    EXPECT_EQ(ran, 1);
}

TEST(Dispatcher, PassesFollowGameTimeNotFrames) {
    // With 5 ms frames a pass needs 0.01 s after the previous one: not every frame.
    Engine engine;
    engine.setSceneList({{"dispatcher", [](Scene& s) { s.createObject("Dispatcher").addComponent<MainThread>(); }}});
    engine.clock().setFixedFrameDuration(0.005);
    engine.loadScene(0);
    engine.frame();
    int ran = 0;
    MainThread::Call([&] { ++ran; });
    engine.frame(); // 0.005 s since the executer started
    EXPECT_EQ(ran, 0);
    engine.frame(); // 0.01 s
    EXPECT_EQ(ran, 1);
}

TEST_F(DispatcherTest, CallsFromAnotherThreadRunOnTheFrameThreadInTheirOrder) {
    const auto frameThread = std::this_thread::get_id();
    std::vector<int> seen;
    bool allOnFrameThread = true;
    std::thread producer([&] {
        for (int i = 0; i < 200; ++i)
            MainThread::Call([&](std::any p) {
                allOnFrameThread = allOnFrameThread && std::this_thread::get_id() == frameThread;
                seen.push_back(std::any_cast<int>(p));
            }, i);
    });
    for (int i = 0; i < 500 && seen.size() < 200; ++i) {
        engine.frame();
        if (i == 2) producer.join();
    }
    if (producer.joinable()) producer.join();
    engine.runFrames(2);
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(allOnFrameThread);
}
