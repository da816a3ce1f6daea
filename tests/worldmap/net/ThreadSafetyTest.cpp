// The receive thread and the frame thread working on one world map at once: run this under
// ThreadSanitizer (scripts/tsan) to prove that nothing the receive thread does races with the
// frame thread. It also checks that every pushed message is applied, in order.
#include "ScriptedServer.hpp"
#include "WorldMapFixture.hpp"

#include <gtest/gtest.h>

using namespace gv;
using gv::test::ScriptedServer;
using gv::test::WorldMap;

TEST(ThreadSafety, PushedMessagesAndRequestsWhileTheFrameThreadReadsTheRecords) {
    ScriptedServer server;
    server.onRequest("getUnitsInServer<>", "getUnitsInServer<5^10^10^1^1^36^a^0^1^^^:6^10^10^2^2^36^b^0^1^^^:>\n");
    gv::test::WorldMapOptions o;
    o.port = server.port();
    WorldMap map(o);
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    map.handler->getUnitsInServer();
    ASSERT_TRUE(map.pumpUntil([&] { return map.server->allUnitsInServer.size() == 2; }));

    // Many small writes, so that reads and frames interleave.
    constexpr int kUpdates = 300;
    std::thread pusher([&] {
        for (int i = 1; i <= kUpdates; ++i) {
            server.push("WorldWarData<unit{5_" + std::to_string(i) + "_1_1_1:}|HQ{4_4^" + std::to_string(i % 3) +
                        "}>\nMoveUnit<6|" + std::to_string(i) + ",1:>\n");
            if (i % 50 == 0) server.push("newPlayerToServer<>\nselectAxis<>\n");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    long sum = 0;
    const bool done = map.pumpUntil([&] {
        // The frame thread reads what the receive thread's messages change, and sends meanwhile.
        for (const auto& u : map.server->allUnitsInServer) sum += u->currentYPos + static_cast<long>(u->pathPoint.size());
        sum += map.player->side + static_cast<int>(map.serverAction->getHQbyCoord(4, 4)->occupied.load());
        map.handler->onMoveUnit(5, 1, 2, 0);
        // The last side prompt is pushed after the last update, so it may arrive a pass later.
        return map.serverUnit(5)->currentYPos == -kUpdates && map.serverUnit(6)->pathPoint == std::vector<Vec3i>{{-1, -kUpdates, 0}} &&
               map.showSideEvents == kUpdates / 50;
    });
    pusher.join();
    EXPECT_TRUE(done) << "last update not applied";
    EXPECT_EQ(map.showSideEvents, kUpdates / 50);
    EXPECT_EQ(map.player->side, 1);
    EXPECT_NE(sum, 0);
    EXPECT_TRUE(ScriptedServer::waitFor([&] { return server.received().find("MoveUnit<5,1,2,0>\n") != std::string::npos; }));
}
