// A host that answers the world map's "getPlayerID" at once: from inside the receiver, from
// another thread, or with `setPlayerID 7` as the first line of a desktop script. The request for
// the player's data is then made before the link is up: the server refuses connections until the
// answer has run, so that it is so in every run, whatever the machine's speed. The link holds the
// request and sends it when it connects, so the server gets it every time. Twenty runs of each,
// each against a scripted server on a loopback port of its own, frames of a fixed duration, every
// wait bounded.
#include "ScriptedServer.hpp"

#include "gameview/script.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "support/TestSettings.hpp"

#include <gameview/gameview.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using gv::test::ScriptedServer;

constexpr int kRuns = 20;

bool got(const ScriptedServer& server, const std::string& request) {
    const auto r = server.requests();
    return std::find(r.begin(), r.end(), request) != r.end();
}

// A world-map view through the C API, headless, linked to `port`.
struct MapView {
    explicit MapView(int port) {
        const gv::Settings s = gv::test::testSettings();
        for (const char* key : {"content.dir", "content.generated", "images.database", "audio.folder", "host.receiverClass"})
            pairs.emplace_back(key, s.get(key));
        pairs.emplace_back("view.scene", "2");
        pairs.emplace_back("view.headless", "true");
        pairs.emplace_back("server.host", "127.0.0.1");
        pairs.emplace_back("server.port", std::to_string(port));
        pairs.emplace_back("server.reconnectDelay", "0.05");
        pairs.emplace_back("server.reconnectMaxDelay", "0.05");
        for (const auto& [k, v] : pairs) list.push_back({k.c_str(), v.c_str()});
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<gv_setting> list;
};

// How the receiver answers; the view it answers for.
enum class Answer { InReceiver, FromAnotherThread };
std::atomic<gv_view> gView{0};
Answer gAnswer = Answer::InReceiver;
std::vector<std::thread> gAnswerers;
std::atomic<bool> gAnswered{false};

void receiver(void*, const char*, const char*, const char* value) {
    if (std::string(value) != "getPlayerID") return;
    if (gAnswer == Answer::InReceiver) {
        gv_post(gView, "setPlayerID", "7");
        gAnswered = true;
        return;
    }
    gAnswerers.emplace_back([] {
        gv_post(gView, "setPlayerID", "7");
        gAnswered = true;
    });
}

// Steps the view until the server has the player's request, at most 60 s of real time.
bool stepUntilRequested(gv_view v, const ScriptedServer& server) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!got(server, "getDataFromServer<7>")) {
        if (std::chrono::steady_clock::now() > deadline || gv_step(v, 0.02) != GV_OK) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void answerAtOnce(Answer how) {
    gAnswer = how;
    for (int run = 0; run < kRuns; ++run) {
        ScriptedServer server{ScriptedServer::Reconnects::Accepted};
        server.refuse();
        MapView settings(server.port());
        gv_callbacks callbacks{};
        callbacks.message = receiver;
        gv_view v = 0;
        gAnswered = false;
        ASSERT_EQ(gv_create(settings.list.data(), settings.list.size(), &callbacks, &v), GV_OK) << gv_last_error();
        gView = v;
        // The answer, then a few frames for its command to run; only then may the link connect.
        for (int f = 0; f < 3000 && !gAnswered; ++f) ASSERT_EQ(gv_step(v, 0.02), GV_OK);
        for (auto& t : gAnswerers) t.join();
        gAnswerers.clear();
        for (int f = 0; f < 3; ++f) ASSERT_EQ(gv_step(v, 0.02), GV_OK);
        ASSERT_FALSE(got(server, "getDataFromServer<7>"));
        server.accept();
        const bool requested = stepUntilRequested(v, server);
        int state = -1;
        EXPECT_EQ(gv_link_state(v, &state, nullptr), GV_OK);
        EXPECT_EQ(gv_destroy(v), GV_OK);
        ASSERT_TRUE(requested) << "run " << run << ": the server never got the player's request";
        EXPECT_EQ(state, GV_LINK_CONNECTED) << "run " << run;
    }
}

} // namespace

TEST(HandShake, AnAnswerFromInsideTheReceiverReachesTheServerEveryTime) { answerAtOnce(Answer::InReceiver); }

TEST(HandShake, AnAnswerFromAnotherThreadReachesTheServerEveryTime) { answerAtOnce(Answer::FromAnotherThread); }

TEST(HandShake, SetPlayerIdAsTheFirstScriptLineReachesTheServerEveryTime) {
    for (int run = 0; run < kRuns; ++run) {
        ScriptedServer server{ScriptedServer::Reconnects::Accepted};
        server.refuse();
        gv::Settings s = gv::test::testSettings();
        s.set("server.host", "127.0.0.1");
        s.set("server.port", std::to_string(server.port()));
        s.set("server.reconnectDelay", "0.05");
        s.set("server.reconnectMaxDelay", "0.05");
        gv::LogCapture log;
        gv::Engine engine(s);
        engine.clock().setFixedFrameDuration(0.02);
        std::ostringstream out;
        gv::app::HostMessages messages(out);
        messages.attach(engine);
        engine.loadSceneListFromContent();
        engine.loadScene(2);
        std::istringstream script("setPlayerID 7\n");
        gv::app::StreamLineSource lines(script);
        gv::app::ScriptRunner runner(engine, lines, messages);
        // The script's line runs in the first frames; only then may the link connect.
        for (int f = 0; f < 3; ++f) {
            if (runner.status() != gv::app::ScriptStatus::Finished) runner.poll();
            engine.frame();
        }
        ASSERT_EQ(runner.status(), gv::app::ScriptStatus::Finished) << runner.error();
        server.accept();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!got(server, "getDataFromServer<7>") && std::chrono::steady_clock::now() < deadline) {
            if (runner.status() != gv::app::ScriptStatus::Finished) runner.poll();
            engine.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(got(server, "getDataFromServer<7>")) << "run " << run << ": " << runner.error();
    }
}
