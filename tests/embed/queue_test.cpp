// The C API's host command queue: refusals with their codes, and gv_destroy dropping the backlog
// while a frame is running it.
#include "support/TestSettings.hpp"

#include <gameview/gameview.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Owns the setting strings and the C array that points into them. It has to outlive the calls that
// are given list, and a copy's list would still point into the strings of the object it was copied
// from.
struct ViewSettings {
    explicit ViewSettings(std::vector<std::pair<std::string, std::string>> extra) {
        const gv::Settings s = gv::test::testSettings();
        for (const char* key : {"content.dir", "content.generated", "images.database", "audio.folder", "host.receiverClass"})
            pairs.emplace_back(key, s.get(key));
        pairs.emplace_back("view.scene", "1");
        pairs.emplace_back("view.headless", "true");
        for (auto& p : extra) pairs.push_back(std::move(p));
        // Filled only once pairs is complete: a later push_back could move the strings and leave
        // the c_str() pointers dangling.
        for (const auto& [k, v] : pairs) list.push_back({k.c_str(), v.c_str()});
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<gv_setting> list;
};

} // namespace

TEST(CApiQueue, LongCommandsAndAFullQueueAreRefusedWithTheirCodesAndNothingQueued) {
    // Limits small enough to hit exactly: the 11-byte payload is one over 10, and the 13-byte name
    // one over 12.
    ViewSettings s({{"host.maxQueuedCommands", "3"}, {"host.maxPayloadBytes", "10"}, {"host.maxNameBytes", "12"}});
    gv_view v = 0;
    ASSERT_EQ(gv_create(s.list.data(), s.list.size(), nullptr, &v), GV_OK) << gv_last_error();
    EXPECT_EQ(gv_post(v, "testLog", "01234567890"), GV_ERR_ARGUMENT);
    EXPECT_NE(std::string(gv_last_error()).find("longer than host.maxPayloadBytes (10)"), std::string::npos);
    EXPECT_EQ(gv_post(v, "thirteen-char", ""), GV_ERR_ARGUMENT);
    // All three fit, which shows that the two refused posts took no place in the queue.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gv_post(v, "testLog", "fits"), GV_OK);
    EXPECT_EQ(gv_post(v, "testLog", "one more"), GV_ERR_FULL);
    EXPECT_NE(std::string(gv_last_error()).find("the queue is full"), std::string::npos) << gv_last_error();
    // Echoes and pointer events are refused as well, so they count against the same limit as
    // posts.
    EXPECT_EQ(gv_echo(v, "x"), GV_ERR_FULL);
    EXPECT_EQ(gv_pointer(v, 0, GV_POINTER_DOWN, 1, 1), GV_ERR_FULL);
    // One frame empties the queue, so the next post is accepted again.
    EXPECT_EQ(gv_step(v, 0.02), GV_OK);
    EXPECT_EQ(gv_post(v, "testLog", "again"), GV_OK);
    EXPECT_EQ(gv_destroy(v), GV_OK);
}

namespace {
// Atomic because the callbacks run during the view's own frames while the test's thread reads and
// writes the same values.
std::atomic<gv_view> blockedView{0};
std::atomic<bool> entered{false}, refusedInside{false};
std::atomic<int> ranAfter{0};

void onMessage(void*, const char*, const char*, const char* value) {
    if (std::string(value) != "block") return;
    entered = true;
    // Held until gv_destroy on the test's thread has begun: from then on nothing is queued.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Probes accepted before the destroy begins do no harm, as their text does not start with
    // "after". The deadline keeps a failed run from hanging; refusedInside then stays false.
    while (std::chrono::steady_clock::now() < deadline) {
        if (gv_post(blockedView, "testLog", "probe") == GV_ERR_HANDLE) {
            refusedInside = true;
            return;
        }
        std::this_thread::yield();
    }
}
void onLog(void*, int, const char* text) {
    // rfind with position 0 matches only at the start of the text.
    if (std::string(text).rfind("after", 0) == 0) ++ranAfter;
}
} // namespace

TEST(CApiQueue, DestroyDropsTheBacklogEvenWhileAFrameIsRunningIt) {
    ViewSettings s({});
    gv_callbacks cb{onMessage, onLog, nullptr, nullptr, nullptr};
    gv_view v = 0;
    ASSERT_EQ(gv_create(s.list.data(), s.list.size(), &cb, &v), GV_OK) << gv_last_error();
    // Set before gv_start, since onMessage posts to this handle as soon as the frame reaches
    // "block".
    blockedView = v;
    // Queued first, so the 50 posts below are still waiting behind it while its callback holds the
    // frame.
    ASSERT_EQ(gv_echo(v, "block"), GV_OK);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(gv_post(v, "testLog", ("after " + std::to_string(i)).c_str()), GV_OK);
    ASSERT_EQ(gv_start(v), GV_OK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!entered && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(entered) << "the frame reached the message";
    // Called while onMessage is still looping; the refusal it causes is what lets the callback
    // return.
    EXPECT_EQ(gv_destroy(v), GV_OK);
    EXPECT_TRUE(refusedInside);
    EXPECT_EQ(ranAfter.load(), 0) << "the commands queued behind the running one were dropped, not run";
}
