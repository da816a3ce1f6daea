// The desktop host on the world map against the reference server on a free loopback port, and
// without any server.
#include "common/net_listener.hpp"
#include "support/GameviewProcess.hpp"
#include "support/GameviewSession.hpp"
#include "support/ReferenceServer.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using gv::test::GameviewRun;
using gv::test::GameviewSession;
using gv::test::readFile;
using gv::test::ReferenceServer;
using gv::test::TempDir;

// Each test in a folder of its own; the reference server, where a test starts it, logs there.
struct GameviewWorldMap : ::testing::Test {
    TempDir dir;
    std::optional<ReferenceServer> server;

    void startServer() { server.emplace(dir / "server.txt", 120, "--tick 0.2"); }
    bool serverSaw(const std::string& line) const { return readFile(dir / "server.txt").find(line) != std::string::npos; }
    // The desktop host on the world map, linked to the server.
    std::vector<std::string> linkedArgs(std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"--realtime", "--dt", "0.02", "--scene", "2", "--set", "server.host=127.0.0.1",
                                      "--set", "server.port=" + std::to_string(server->port)};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

GameviewRun runGameview(const TempDir& dir, const std::string& script, const std::string& args) {
    return gv::test::runGameviewProcess(dir.path(), script, "--realtime --dt 0.02 --scene 2 " + args);
}

} // namespace

TEST_F(GameviewWorldMap, HandShakeSideChoiceAndUnitsAgainstTheReferenceServer) {
    startServer();
    ASSERT_GT(server->port, 0) << readFile(dir / "server.txt");
    GameviewSession gv(dir / "err.txt", linkedArgs());
    ASSERT_TRUE(gv.pumpUntil([&] { return gv.saw("getPlayerID"); })) << gv.err();
    EXPECT_NE(gv.err().find("waits for the host command setPlayerID"), std::string::npos) << gv.err();
    gv.send("setPlayerID 7");
    ASSERT_TRUE(gv.pumpUntil([&] { return gv.active("SidePanel"); })) << readFile(dir / "server.txt") << gv.err();
    gv.tap(500, 280); // the side panel's Axis button, left of the view's centre
    EXPECT_TRUE(gv.pumpUntil([&] { return serverSaw(": selectAxis<>"); })) << readFile(dir / "server.txt");
    EXPECT_TRUE(gv.pumpUntil([&] { return !gv.dump("#unit").empty(); })) << "the server's units are on the map";
    EXPECT_NE(gv.err().find("Connected to the game server"), std::string::npos) << gv.err();
    const std::string log = readFile(dir / "server.txt");
    EXPECT_NE(log.find(": getDataFromServer<7>"), std::string::npos) << log;
    EXPECT_NE(log.find(": getUnitsInServer<>"), std::string::npos) << log;
    EXPECT_EQ(gv.dump("#unit").at(0).value("name", ""), "worldMap_unit");
    EXPECT_EQ(gv.finish(), 0) << gv.err();
}

TEST_F(GameviewWorldMap, TheDesktopHostAnswersTheHandShakeWithHostPlayerId) {
    startServer();
    ASSERT_GT(server->port, 0) << readFile(dir / "server.txt");
    GameviewSession gv(dir / "err.txt", linkedArgs({"--set", "host.playerId=7"}));
    // No setPlayerID from the script: the player's cards come for player 7 all the same.
    ASSERT_TRUE(gv.pumpUntil([&] {
        return readFile(dir / "server.txt").find(": getDataFromServer<7>") != std::string::npos && gv.active("SidePanel");
    })) << readFile(dir / "server.txt") << gv.err();
    EXPECT_TRUE(gv.saw("getPlayerID"));
    EXPECT_NE(gv.err().find("answering getPlayerID with setPlayerID 7"), std::string::npos) << gv.err();
    EXPECT_EQ(gv.finish(), 0) << gv.err();
}

TEST_F(GameviewWorldMap, DeployAndCaptureOrdersReachTheServerByTaps) {
    startServer();
    ASSERT_GT(server->port, 0) << readFile(dir / "server.txt");
    GameviewSession gv(dir / "err.txt", linkedArgs());
    // Each step waits for what the next one depends on, never for an amount of time. Taps are in
    // view pixels from the bottom-left, on the shipped scene's layout.
    ASSERT_TRUE(gv.pumpUntil([&] { return gv.saw("getPlayerID"); })) << gv.err();
    gv.send("setPlayerID 7");
    // Player 7's cards come with the reply to its request; the side prompt follows them.
    ASSERT_TRUE(gv.pumpUntil([&] { return serverSaw("client 1: getDataFromServer<7>\n") && gv.active("SidePanel"); }))
        << readFile(dir / "server.txt") << gv.err();
    // The side first: while it is asked for, the side panel covers the map and takes every touch.
    gv.tap(500, 280); // the Axis button
    ASSERT_TRUE(gv.pumpUntil([&] { return serverSaw("client 1: selectAxis<>\n") && !gv.active("SidePanel"); }));
    // A drag pans the map right by 183 pixels (the map follows the finger): the neutral HQ then
    // lies clear of the enemy panel, which opens whenever the server's garrison stands on the HQ
    // where the unit is deployed.
    gv.drag(100, 600, 283, 600, 16);
    std::vector<nlohmann::json> camera;
    ASSERT_TRUE(gv.pumpUntil([&] {
        auto now = gv.dump("Main Camera");
        const auto moved = [&](int k) { return std::abs(now[0]["position"][k].get<double>() - camera[0]["position"][k].get<double>()); };
        const bool resting = !camera.empty() && !now.empty() && moved(0) < 1e-3 && moved(1) < 1e-3;
        camera = std::move(now);
        return resting;
    }));
    const int ownHQ[] = {1027 + 183, 495}, neutralHQ[] = {217 + 183, 315};
    gv.tap(ownHQ[0], ownHQ[1]); // the Axis HQ at (13, 2), which the server's garrison holds
    ASSERT_TRUE(gv.pumpUntil([&] { return gv.active("DeployButton"); })) << gv.outText();
    gv.tap(1110, 60); // the deploy button (bottom right) opens the grid
    ASSERT_TRUE(gv.pumpUntil([&] { return gv.active("UnitGridView"); }));
    const std::size_t unitsBefore = gv.dump("#unit").size();
    gv.tap(350, 483); // the first card (711): DEPLOY waits for a choice
    gv.tap(550, 171); // the grid's deploy button
    ASSERT_TRUE(gv.pumpUntil([&] { return serverSaw("client 1: DeployUnit<711,13,2>\n"); })) << readFile(dir / "server.txt");
    ASSERT_TRUE(gv.pumpUntil([&] { return gv.dump("#unit").size() == unitsBefore + 1; })) << "the new unit is placed";
    gv.tap(ownHQ[0], ownHQ[1]); // the new unit
    ASSERT_TRUE(gv.pumpUntil([&] { return gv.active("UnitPanel"); }));
    // Its move button, which closes the panel: the panel opens on the left, away from the unit (with
    // the garrison listed too, the enemy panel takes the upper half and the button stays put).
    gv.tap(170, 181);
    ASSERT_TRUE(gv.pumpUntil([&] { return !gv.active("UnitPanel"); }));
    gv.tap(neutralHQ[0], neutralHQ[1]); // the neutral HQ at (4, 4) as the unit's goal
    ASSERT_TRUE(gv.pumpUntil([&] { return gv.saw("CurrentPickingLocation:(-4, -4, 0)") && gv.active("MovePanel"); }))
        << gv.outText() << gv.err();
    gv.tap(640, 60); // the move panel's capture button
    EXPECT_TRUE(gv.pumpUntil([&] { return serverSaw("client 1: MoveUnit<711,4,4,1>\n"); })) << readFile(dir / "server.txt");
    EXPECT_EQ(gv.finish(), 0) << gv.err();
}

TEST_F(GameviewWorldMap, WithoutAServerTheMapLoadsAndTapsStillPickCells) {
    int port;
    {
        gv::TcpListener l; // a free port that nobody listens on
        l.listen("127.0.0.1", 0);
        port = l.port();
    }
    const GameviewRun r = runGameview(dir, R"(@wait 0.5
@pointer 0 down 640 200
@wait 0.1
@pointer 0 up 640 200
@await CurrentPickingLocation: 3
)", "--set server.host=127.0.0.1 --set server.port=" + std::to_string(port));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Socket Exception: "), std::string::npos) << r.err;
    EXPECT_NE(r.outText().find("CurrentPickingLocation:("), std::string::npos) << r.outText();
}
