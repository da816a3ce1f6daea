// The world map's communicator: its host commands, the button flag and its host messages.
#include "worldmap/net/ScriptedServer.hpp"
#include "worldmap/net/WorldMapFixture.hpp"

#include "platform/core/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace gv;
using gv::test::ScriptedServer;
using gv::test::WorldMap;

// Each test builds its own WorldMap and plays the host's part. A command is posted by name with a
// string value, frames are run so that it takes effect, and the outcome is read from the
// communicator's static flag, the player, the scripted server or the process exit code. In the
// other direction, messages are caught by a sink or read back from the fixture.
TEST(WorldMapCommunicator, CommandTableAndHostMessages) {
    WorldMap map;
    EXPECT_EQ(map.communicator->commandTable().names(),
              (std::vector<std::string>{"quitGame", "onButtonRelease", "onDeployUnit", "onMoveUnit", "setPlayerID"}));
    std::vector<std::string> seen;
    map.engine.host().setSink([&](const std::string& cls, const std::string& method, const std::string& value) {
        seen.push_back(cls + "." + method + "(" + value + ")");
    });
    // The value carries its own parentheses and the sink adds a pair, so the recorded text ends in
    // "))".
    WW_AndroidCommunicator::sendResultToJava("CurrentPickingLocation:(-3, -7, 0)");
    EXPECT_EQ(seen, (std::vector<std::string>{"com.test.Receiver.receiveMessage(CurrentPickingLocation:(-3, -7, 0))"}));
    EXPECT_TRUE(map.communicator->cam == nullptr) << "no \"Main Camera\" in this scene";
    EXPECT_TRUE(map.communicator->audioLoader != nullptr);
}

TEST(WorldMapCommunicator, ButtonCommandsSetAndClearTheTouchFlag) {
    WorldMap map;
    map.frames(1);
    // The expected flag flips at every step, so a command that left it alone would fail. The last
    // step leaves this static flag cleared.
    const std::pair<const char*, bool> cases[] = {
        {"onDeployUnit", true}, {"onButtonRelease", false}, {"onMoveUnit", true}, {"onButtonRelease", false}};
    for (const auto& [command, flag] : cases) {
        map.engine.host().post(command, "");
        map.frames(1);
        EXPECT_EQ(WW_AndroidCommunicator::isTouchingButton, flag) << command;
    }
}

TEST(WorldMapCommunicator, PlayerStartAsksForItsIdAndSetPlayerIdRequestsThatPlayersUnits) {
    LogCapture log;
    ScriptedServer server;
    gv::test::WorldMapOptions o;
    o.port = server.port();
    WorldMap map(o);
    map.frames(1);
    auto msgs = map.hostMessages();
    EXPECT_EQ(std::count(msgs.begin(), msgs.end(), "getPlayerID"), 1);
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));

    map.engine.host().post("setPlayerID", "seven"); // not an integer: nothing changes, nothing is sent
    map.engine.host().post("setPlayerID", "7");
    ASSERT_TRUE(map.pumpUntil([&] { return map.player->playerID == 7; }));
    EXPECT_TRUE(server.waitForRequest("getDataFromServer<7>"));
    EXPECT_TRUE(log.hasError());
    // Copied only after the request for 7 has arrived; "seven" was posted earlier, so a request
    // made from it should already be in the list.
    const auto requests = server.requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const std::string& r) { return r.find("seven") != std::string::npos; }), 0);
}

TEST(WorldMapCommunicatorDeathTest, QuitGameEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process. If quitGame returned, the child would exit with 3 instead
    // of 0 and fail the match.
    EXPECT_EXIT(
        {
            gv::test::WorldMapOptions o;
            o.withLink = false;
            WorldMap map(o);
            map.frames(1);
            map.engine.host().post("quitGame", "");
            map.frames(1);
            std::fprintf(stderr, "still running\n");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}
