// A link that a phone's network takes away and gives back: offline, connecting again by itself
// after a growing delay or at once when asked, the requests made meanwhile, and the map asking the
// server again for its state. All on loopback, against a scripted server that drops its client and
// refuses connections until told otherwise; the delays are settings, so nothing waits long.
#include "ScriptedServer.hpp"
#include "WorldMapFixture.hpp"

#include "platform/core/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace gv;
using gv::test::linkTo;
using gv::test::ScriptedServer;
using gv::test::WorldMap;
using State = SocketConnection::State;

namespace {

std::vector<std::string> after(const std::vector<std::string>& all, std::size_t n) {
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
}

struct Reconnect : ::testing::Test {
    LogCapture log;
    ScriptedServer server{ScriptedServer::Reconnects::Accepted};
    WorldMap map{linkTo(server.port(), {{"server.reconnect", "true"},
                                        {"server.reconnectDelay", "0.05"},
                                        {"server.reconnectMaxDelay", "0.2"}})};

    State state() { return map.link->status().state; }
    bool saw(const std::string& request) {
        const auto r = server.requests();
        return std::find(r.begin(), r.end(), request) != r.end();
    }
    void connected(int connections) {
        ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected() && map.link->status().connections == connections; }))
            << SocketConnection::stateName(state());
    }
    // The server goes away: its client is dropped and connects are refused until accept().
    void serverGoesAway() {
        server.refuse();
        server.closeClient();
        ASSERT_TRUE(map.pumpUntil([&] { return state() == State::Offline; }));
    }
};

} // namespace

TEST_F(Reconnect, TheLinkGoesOfflineConnectsAgainByItselfSendsWhatWasAskedMeanwhileAndAsksForThePlayersData) {
    connected(1);
    map.engine.host().post("setPlayerID", "7");
    ASSERT_TRUE(map.pumpUntil([&] { return saw("getDataFromServer<7>"); }));
    const std::size_t before = server.requests().size();

    serverGoesAway();
    const SocketConnection::Status offline = map.link->status();
    EXPECT_GT(offline.retryIn, 0);
    EXPECT_LE(offline.retryIn, 0.2 * 1.2);
    EXPECT_FALSE(offline.reason.empty());
    EXPECT_TRUE(log.hasError("Socket Exception: ")) << "the first failure of the outage";
    // The player acts while offline: the requests wait.
    map.handler->onMoveUnit(12, 2, 4, 1);
    map.handler->selectAxis();
    EXPECT_EQ(map.link->status().heldRequests, 2u);
    // Refused connects do not end the link: it keeps trying (each attempt an information line).
    ASSERT_TRUE(map.pumpUntil([&] { return log.contains("still offline"); }));
    EXPECT_EQ(log.errors().size(), 1u);

    server.accept();
    connected(2);
    ASSERT_TRUE(map.pumpUntil([&] { return server.requests().size() >= before + 3; }));
    const std::vector<std::string> expected{"MoveUnit<12,2,4,1>", "selectAxis<>", "getDataFromServer<7>"};
    EXPECT_EQ(after(server.requests(), before), expected) << "the held requests first, in order, then the data";
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(Reconnect, AfterAReconnectTheMapHoldsTheServersStateOnceAndACaptureUnderWayGoesOn) {
    // Player 7 (Axis) has unit 7 capturing the neutral HQ at (4, 4); unit 8 is another side's.
    server.onRequest("getDataFromServer<7>", "getDataFromServer<Card{7^100^Tiger^1^1001^36^^:}|PlayerSide{1}|HQ{4_4^30000:}>\n");
    server.onRequest("getUnitsInServer<>", "getUnitsInServer<7^100^90^4^4^36^Tiger^1^1^^^:8^60^60^6^6^72^Jeep^0^4^^^:>\n");
    connected(1);
    map.engine.host().post("setPlayerID", "7");
    ASSERT_TRUE(map.pumpUntil([&] { return map.unitObjects().size() == 2 && map.deployEvents == 1; }));
    auto hq = map.serverAction->getHQbyCoord(4, 4);
    ASSERT_TRUE(map.pumpUntil([&] { return hq->isBeingCapturing; }));

    serverGoesAway();
    const int offlinePoints = hq->currentOccupyPoint;
    map.frames(10);
    EXPECT_LT(hq->currentOccupyPoint, offlinePoints) << "the capture goes on while offline";

    server.accept();
    connected(2);
    ASSERT_TRUE(map.pumpUntil([&] { return map.deployEvents == 2; })) << "the units asked for again";
    const int resynced = hq->currentOccupyPoint;
    map.frames(10);
    EXPECT_EQ(map.unitObjects().size(), 2u) << "each unit once";
    EXPECT_EQ(map.server->allUnitsInServer.size(), 2u);
    EXPECT_EQ(map.player->allUnits.size(), 1u) << "the cards once";
    EXPECT_EQ(map.player->side, 1);
    EXPECT_TRUE(hq->isBeingCapturing);
    EXPECT_LT(hq->currentOccupyPoint, resynced) << "the capture still goes on";
    EXPECT_TRUE(map.serverAction->getUnitByID(7)->isCapturingTick());
}

TEST(ReconnectAtOnce, ARetryAskedForConnectsWithoutWaitingForTheDelay) {
    ScriptedServer server{ScriptedServer::Reconnects::Accepted};
    // A long delay: only the asked-for retry can connect within the test.
    WorldMap map{linkTo(server.port(),
                        {{"server.reconnect", "true"}, {"server.reconnectDelay", "30"}, {"server.reconnectMaxDelay", "30"}})};
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    server.refuse();
    server.closeClient();
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->status().state == State::Offline; }));
    EXPECT_GT(map.link->status().retryIn, 20);
    server.accept();
    map.link->retryNow();
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    EXPECT_EQ(map.link->status().connections, 2);
}

TEST(ReconnectDelay, DoublesFromTheFirstDelayUpToTheMostWithAFifthOfJitter) {
    struct Case {
        int failures;
        double r, expected;
    };
    for (const Case c : {Case{0, 0.5, 1}, Case{0, 0, 0.8}, Case{0, 0.999, 1.1996}, Case{1, 0.5, 2}, Case{4, 0.5, 16},
                         Case{5, 0.5, 30}, Case{5, 0, 24}, Case{9, 0.999, 30}, Case{1000, 0.5, 30}})
        EXPECT_NEAR(SocketConnection::reconnectDelay(c.failures, 1, 30, c.r), c.expected, 1e-9)
            << c.failures << " failures, r " << c.r;
}
