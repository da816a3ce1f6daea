// The desktop host on the world map against the reference server on a free loopback port, and
// without any server.
#include "platform/net_listener.hpp"
#include "support/GameviewProcess.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using gv::testing_support::GameviewRun;
using gv::testing_support::readFile;
using gv::testing_support::TempDir;

// The reference server, started on a free port; stopped when its time is over.
struct ReferenceServer {
    explicit ReferenceServer(const fs::path& log, double seconds) {
        const std::string cmd = "'" GV_WWSERVER "' --port 0 --tick 0.2 --seconds " + std::to_string(seconds) +
                                " --map '" GV_GEN_DIR "/resources/DUVO/test4.tmx' > '" + log.string() + "' 2>&1 & echo $!";
        if (FILE* p = popen(cmd.c_str(), "r")) {
            if (std::fscanf(p, "%d", &pid) != 1) pid = 0;
            pclose(p);
        }
        for (int i = 0; i < 500 && port == 0; ++i) {
            std::istringstream first(readFile(log));
            std::string word1, word2;
            first >> word1 >> word2 >> port;
            if (port == 0) usleep(10000);
        }
    }
    ~ReferenceServer() {
        if (pid > 0) kill(pid, SIGTERM); // it also stops by itself when its time is over
    }
    int port = 0;
    pid_t pid = 0;
};

GameviewRun runGameview(const TempDir& dir, const std::string& script, const std::string& args) {
    return gv::testing_support::runGameviewProcess(dir.path(), script, "--realtime --dt 0.02 --scene 2 " + args);
}

} // namespace

TEST(GameviewWorldMap, HandShakeSideChoiceAndUnitsAgainstTheReferenceServer) {
    TempDir dir;
    ReferenceServer server(dir / "server.txt", 20);
    ASSERT_GT(server.port, 0) << readFile(dir / "server.txt");
    // The side panel's Axis button sits left of the view's centre.
    const GameviewRun r = runGameview(dir, R"(@await getPlayerID 5
setPlayerID 7
@wait 2
@pointer 0 down 500 280
@wait 0.1
@pointer 0 up 500 280
@wait 2
@dump #unit
)", "--set server.host=127.0.0.1 --set server.port=" + std::to_string(server.port));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Connected to the game server"), std::string::npos) << r.err;
    const std::string log = readFile(dir / "server.txt");
    EXPECT_NE(log.find(": getDataFromServer<7>"), std::string::npos) << log;
    EXPECT_NE(log.find(": getUnitsInServer<>"), std::string::npos) << log;
    EXPECT_NE(log.find(": selectAxis<>"), std::string::npos) << log;
    EXPECT_NE(r.outText().find("worldMap_unit"), std::string::npos) << "the server's units are on the map\n" << r.outText();
}

TEST(GameviewWorldMap, DeployAndCaptureOrdersReachTheServerByTaps) {
    TempDir dir;
    ReferenceServer server(dir / "server.txt", 30);
    ASSERT_GT(server.port, 0) << readFile(dir / "server.txt");
    // Taps in view pixels from the bottom-left, on the shipped scene's layout at the start camera:
    // the Axis button; the Axis HQ at (13, 2), which the server's garrison holds; the deploy button;
    // the grid's deploy button (card 0 is picked by default); the new unit; its move button; the
    // neutral HQ at (4, 4); the move panel's capture button.
    const std::string taps[] = {"500 280", "1027 495", "640 60", "550 171", "1027 495", "1110 181", "217 315", "640 60"};
    std::string script = "@await getPlayerID 5\nsetPlayerID 7\n@wait 1.5\n";
    for (const auto& at : taps) script += "@pointer 0 down " + at + "\n@wait 0.1\n@pointer 0 up " + at + "\n@wait 0.6\n";
    script += "@wait 1\n";
    const GameviewRun r = runGameview(dir, script, "--set server.host=127.0.0.1 --set server.port=" + std::to_string(server.port));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = readFile(dir / "server.txt");
    EXPECT_NE(log.find("client 1: DeployUnit<711,13,2>\n"), std::string::npos) << log << r.outText();
    EXPECT_NE(log.find("client 1: MoveUnit<711,4,4,1>\n"), std::string::npos) << log << r.outText();
    EXPECT_NE(r.outText().find("CurrentPickingLocation:(-4, -4, 0)"), std::string::npos) << r.outText();
}

TEST(GameviewWorldMap, WithoutAServerTheMapLoadsAndTapsStillPickCells) {
    int port;
    {
        gv::TcpListener l; // a free port that nobody listens on
        l.listen("127.0.0.1", 0);
        port = l.port();
    }
    TempDir dir;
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
