// The dispatcher: queue order within and across queues, calls queued while draining, calls queued
// before the dispatcher started, failing calls, and calls from another thread.
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "worldmap/net/MainThread.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace gv;

namespace {

struct DispatcherTest : ::testing::Test {
    DispatcherTest() {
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

TEST_F(DispatcherTest, CallsQueuedWhileDrainingRunInTheSamePassWhenTheirQueueIsStillAhead) {
    MainThread::Call([this](std::any) {
        log.push_back("one-first");
        MainThread::Call(f1("one-queued-by-callback"), 3); // same queue: after the waiting ones
        MainThread::Call(f("func-queued-by-callback"));    // later queue: same pass
    }, 0);
    MainThread::Call(f1("one-waiting"), 2);
    MainThread::Call([this] {
        log.push_back("func-first");
        MainThread::Call([this](std::any, std::any) { log.push_back("two-next-pass"); }, 0, 0);
    });
    engine.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"one-first", "one-waiting:2", "one-queued-by-callback:3", "func-first",
                                             "func-queued-by-callback"}));
    engine.frame();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log.back(), "two-next-pass") << "a queue drained earlier in the pass waits for the next";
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
