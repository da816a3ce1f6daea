// The whole conversation with a scripted game server on a loopback port: hand-shake, replies,
// pushes, request bytes, framing, and the ways a link ends.
#include "ScriptedServer.hpp"
#include "WorldMapFixture.hpp"

#include "common/net_listener.hpp"
#include "platform/core/log.hpp"
#include "platform/io/net.hpp"
#include "support/SceneObjects.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace gv;
using gv::test::ScriptedServer;
using gv::test::linkTo;
using gv::test::WorldMap;
using gv::test::WorldMapOptions;

namespace {

// A line end closes a message, "|" parts its sections and ":" ends a record. In HQ{3_27^500:} the
// HQ at 3, 27 gets 500 points. The cards name unit 7 and not unit 8, which makes 7 the player's
// own once both are on the map.
constexpr const char* kCards = "getDataFromServer<Card{7^100^Tiger^1^1001^72^10^10:}|PlayerSide{1}|HQ{3_27^500:}>\n";
constexpr const char* kUnits =
    "getUnitsInServer<7^100^90^3^5^72^Tiger^0^1^10^10^:8^60^60^4^4^72^Jeep^0^4^^^:>\n";

// A loopback port that a listener had a moment ago and nobody listens on now.
int portNobodyListensOn() {
    // Port 0 lets the system pick a free port. The number is read before the listener goes out of
    // scope and closes, so a connect to it finds no one there.
    TcpListener l;
    l.listen("127.0.0.1", 0);
    return l.port();
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

struct Conversation : ::testing::Test {
    Conversation() {
        server.onRequest("getDataFromServer<7>", kCards);
        server.onRequest("getUnitsInServer<>", kUnits);
        server.onRequest("selectAxis<>", "selectAxis<>\n");
        server.onRequest("selectAllies<>", "selectAllies<>\n");
    }
    // The member order matters: the log captures from the start, and the map needs the server's
    // port. Destruction runs the other way, so the link ends while its server still exists. The
    // replies are scripted in the constructor body, before the first frame can send a request.
    LogCapture log;
    ScriptedServer server;
    WorldMap map{linkTo(server.port())};

    void connect() { ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); })) << "no connection"; }
    // Hand-shake as the host does it, up to the units on the map.
    void handshake() {
        connect();
        // The id sets off a chain: the client asks getDataFromServer<7>, applies the cards in the
        // reply, then asks getUnitsInServer<>, whose reply places units 7 and 8. Waiting for two
        // unit objects therefore waits for the whole chain.
        map.engine.host().post("setPlayerID", "7");
        ASSERT_TRUE(map.pumpUntil([&] { return map.unitObjects().size() == 2; })) << "units not placed";
    }
};

} // namespace

TEST_F(Conversation, HandShakeCardsSideHQPointsAndTheUnitsOfTheMap) {
    handshake();
    EXPECT_TRUE(contains(map.hostMessages(), "getPlayerID"));
    EXPECT_EQ(map.player->playerID, 7);
    const auto requests = server.requests();
    EXPECT_TRUE(contains(requests, "getDataFromServer<7>"));
    EXPECT_TRUE(contains(requests, "getUnitsInServer<>")) << "sent after the cards were applied";
    ASSERT_EQ(map.player->allUnits.size(), 1u);
    EXPECT_EQ(map.player->side, 1);
    EXPECT_EQ(map.serverAction->getHQbyCoord(3, 27)->currentOccupyPoint, 500);
    // Unit 7 is in the player's cards, so its record from the server's unit list is marked as the
    // player's.
    EXPECT_TRUE(map.serverUnit(7)->isPlayerUnit);
    EXPECT_EQ(map.deployEvents, 1);
    EXPECT_FALSE(log.hasError()) << (log.errors().empty() ? "" : log.errors().front());
}

TEST_F(Conversation, TwoMessagesInOneReadAreBothHandledInOrder) {
    handshake();
    // One write: a world update, then a move of unit 8 over two cells.
    server.push("WorldWarData<unit{8_4_4_4_5:}|HQ{4_4^2:}|UpdateSpeed{0.02}>\nMoveUnit<8|4,4:5,4:>\n");
    auto* jeep = map.serverAction->getUnitByID(8);
    // The walk comes from the second message, so once it has begun the world update before it has
    // been applied too.
    ASSERT_TRUE(map.pumpUntil([&] { return jeep->isWalking(); }));
    // The server writes y before x, both without the minus sign. The last two numbers of 8_4_4_4_5
    // are the next cell, y 4 and x 5, hence -5 here. In the path below, the cell 5,4 becomes (-4,
    // -5) by the same rule.
    EXPECT_EQ(map.serverUnit(8)->nextXPos, -5);
    EXPECT_EQ(map.serverAction->getHQbyCoord(4, 4)->occupied.load(), HQ::Side::ALLIES);
    EXPECT_FLOAT_EQ(map.server->updateSpeed, 0.02f);
    EXPECT_EQ(map.serverUnit(8)->pathPoint, (std::vector<Vec3i>{{-4, -4, 0}, {-4, -5, 0}}));
}

TEST_F(Conversation, UnitPositionsInARowAndTheMessagesBetweenThemApplyInArrivalOrder) {
    // Unit positions alone travel as records, other messages whole: each write's last message,
    // of either kind, must be the one whose cell stays.
    handshake();
    const int unit = 8;
    struct Case {
        const char* write;
        int lastCell;
        float speed;
    } cases[] = {
        {"WorldWarData<unit{8_11_0_0_0:}>\nWorldWarData<unit{8_12_0_0_0:}>\n"
         "WorldWarData<unit{8_13_0_0_0:}|UpdateSpeed{0.03}>\nWorldWarData<unit{8_14_0_0_0:}>\n", 14, 0.03f},
        {"WorldWarData<unit{8_21_0_0_0:}>\nWorldWarData<unit{8_22_0_0_0:}|UpdateSpeed{0.04}>\n", 22, 0.04f},
    };
    for (const Case& c : cases) {
        server.push(c.write);
        // Both conditions are needed. An empty queue alone would also hold before the write has
        // arrived. In the first case the speed comes with the third message, so the speed alone
        // could stop the wait before the fourth has set cell 14.
        EXPECT_TRUE(map.pumpUntil([&] { return map.server->updateSpeed == c.speed && map.link->queuedMessages() == 0; }))
            << c.write;
        EXPECT_EQ(map.serverUnit(unit)->currentYPos, -c.lastCell) << c.write;
    }
    EXPECT_FALSE(log.hasError()) << (log.errors().empty() ? "" : log.errors().front());
}

TEST_F(Conversation, AWalkTakesItsTicksPerCell) {
    handshake();
    // Speed 72 gives 100 ticks per cell at terrain factor 1; a straight step lasts
    // trunc(100 * flex) + 1 ticks of the default interval (0.015 s), so 0.75 of a 0.02 s frame each.
    auto* jeep = map.serverAction->getUnitByID(8);
    server.push("ChangeUnitPath<8|4,4:5,4:>\n");
    ASSERT_TRUE(map.pumpUntil([&] { return jeep->isWalking(); }));
    // The terrain of the cell being entered sets the pace: 5,4 in the message is (-4, -5) on the
    // map.
    const TileProperties* terrain = map.importer->GetTilePropertiesByCoord({-4, -5, 0});
    ASSERT_TRUE(terrain);
    // With flex_lv 1 this is 101 ticks, or 1.515 s, which is 75.75 frames of 0.02 s.
    const int ticks = 100 * terrain->flex_lv + 1;
    int frames = 0;
    // The bound of 2000 frames turns a unit that never moves into a failed check instead of an
    // endless loop.
    while (jeep->pathIndex == 0 && frames < 2000) {
        map.frames(1);
        ++frames;
    }
    // The walk is noticed, and its end seen, only between frames, so the count can be off by about
    // one frame at either end.
    EXPECT_NEAR(frames, ticks * 0.015 / 0.02, 1.5) << "flex_lv " << terrain->flex_lv;
    EXPECT_EQ(jeep->pathIndex, 1);
    map.frames(2);
    EXPECT_FALSE(jeep->isWalking()) << "the end of the path stops the walk";
}

TEST_F(Conversation, AttackThenDelayedHitOnTheTarget) {
    handshake();
    // Both units named here have to be on the map already, which the hand-shake has seen to.
    server.push("AttackUnit<7^8^42>\n");
    auto count = [&](const char* name) { return gv::test::objectsNamed(map.scene(), name).size(); };
    ASSERT_TRUE(map.pumpUntil([&] { return count("MuzzleFlash") == 1; }));
    ASSERT_TRUE(map.pumpUntil([&] { return count("hit_explosion") == 1; }));
}

TEST_F(Conversation, NewPlayerChoosesASide) {
    // No player id is sent: the side prompt and the choice work on the bare connection.
    connect();
    server.push("newPlayerToServer<>\n");
    ASSERT_TRUE(map.pumpUntil([&] { return map.showSideEvents == 1; }));
    map.handler->selectAllies();
    // The scripted server echoes selectAllies<>, and that reply raises the hide event.
    ASSERT_TRUE(map.pumpUntil([&] { return map.hideSideEvents == 1; }));
    EXPECT_EQ(map.player->side, 2);
    EXPECT_TRUE(contains(server.requests(), "selectAllies<>"));
}

TEST_F(Conversation, RequestsReachTheServerInTheirExactBytes) {
    connect();
    ClientSocketHandler& h = *map.handler;
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { h.onDeployUnit(12, 2, -4); }, "DeployUnit<12,2,-4>\n"},
        {[&] { h.onMoveUnit(12, 2, 4, 1); }, "MoveUnit<12,2,4,1>\n"},
        {[&] { h.onMoveUnit(-3, 0, -1, 0); }, "MoveUnit<-3,0,-1,0>\n"},
        {[&] { h.getAllUnit(-9); }, "getDataFromServer<-9>\n"},
        {[&] { h.getUnitsInServer(); }, "getUnitsInServer<>\n"},
        {[&] { h.selectAxis(); }, "selectAxis<>\n"},
        {[&] { h.getMap(); }, "GetMap<>"},
    };
    // The player's start-up request goes out only when the link was already up at its first frame;
    // when it does, it comes before everything sent here.
    const std::string startUp = "getDataFromServer<0>\n";
    // Drops the start-up request when it was sent, so the comparisons below hold in both cases.
    const auto sentHere = [&] {
        std::string r = server.received();
        return startsWith(r, startUp) ? r.substr(startUp.size()) : r;
    };
    // The whole stream so far is compared, not just the newest request, so a stray byte or a
    // request sent twice also fails. GetMap<> comes last because it has no line end to part it
    // from a following request.
    std::string expected;
    for (const auto& [send, bytes] : cases) {
        send();
        expected += bytes;
        // Waits for at least the expected length; surplus bytes then show up in the comparison.
        ASSERT_TRUE(ScriptedServer::waitFor([&] { return sentHere().size() >= expected.size(); })) << bytes;
        EXPECT_EQ(sentHere(), expected) << bytes;
    }
}

TEST(ServerLink, RequestsBeforeTheConnectionAreHeldAndSentFirstInOrder) {
    LogCapture log;
    ScriptedServer server;
    // The bound of three is small enough to be filled by hand: 5, selectAxis and MoveUnit take the
    // places, and DeployUnit is refused.
    WorldMap map(linkTo(server.port(), {{"server.maxQueuedMessages", "3"}}));
    // Before the first frame no handler is registered and the receive thread has not started:
    // what is asked for now waits for the connection, at most three requests.
    map.handler->getAllUnit(5);
    map.link->sendMessage("selectAxis<>\n");
    map.handler->onMoveUnit(1, 2, 3, 0);
    EXPECT_EQ(map.link->status().heldRequests, 3u);
    map.handler->onDeployUnit(4, 5, 6);
    EXPECT_TRUE(log.contains("request refused: 3 requests")) << "the fourth is past the bound";
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    map.handler->getUnitsInServer(); // after the connection: behind the held ones
    // Requests arrive in the order they were sent, so once this last one is there the held ones
    // are too, and the exact list can be compared. A refused request that was sent after all would
    // appear in it.
    ASSERT_TRUE(server.waitForRequest("getUnitsInServer<>"));
    // The handler's own start-up request (player 0), made at its first frame, found the bound
    // full too.
    const std::vector<std::string> expected{"getDataFromServer<5>", "selectAxis<>", "MoveUnit<1,2,3,0>",
                                            "getUnitsInServer<>"};
    EXPECT_EQ(server.requests(), expected);
    EXPECT_EQ(map.link->status().heldRequests, 0u);
    EXPECT_FALSE(log.hasError());
}

TEST(ServerLink, ALinkThatFailsForGoodDropsWhatItHeldWithOneLineAndRefusesLaterRequests) {
    const int port = portNobodyListensOn();
    LogCapture log;
    // Without reconnect the first failed connect is final. That is what allows the held requests
    // to be dropped; with reconnect on they would go on waiting.
    WorldMap map(linkTo(port, {{"server.reconnect", "false"}}));
    map.handler->getAllUnit(5);
    map.handler->getAllUnit(6);
    // The two, and the handler's own start-up request.
    ASSERT_TRUE(map.pumpUntil([&] { return log.contains("3 requests held for the game server dropped: the link has failed"); }));
    EXPECT_EQ(map.link->status().state, SocketConnection::State::Failed);
    EXPECT_EQ(map.link->status().heldRequests, 0u);
    // Cleared so that the refusal checked next can only come from the request made after the
    // failure.
    log.clear();
    map.handler->getAllUnit(7);
    EXPECT_TRUE(log.contains("request refused: the link to the game server has failed"));
    EXPECT_EQ(map.link->status().heldRequests, 0u);
}

TEST(ServerLink, AFailedConnectIsLoggedAndTheMapStillLoads) {
    const int port = portNobodyListensOn();
    LogCapture log;
    WorldMap map(linkTo(port));
    // The link counts as ended after a failed attempt even though reconnect is on by default here,
    // so this is not the final state Failed of the test before.
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->hasEnded(); }));
    EXPECT_TRUE(log.hasError("Socket Exception: "));
    EXPECT_TRUE(map.importer->loaded());
    EXPECT_FALSE(map.link->isConnected());
    map.handler->getAllUnit(3); // held for the next connect
    map.frames(3);
    // The one error is the failed connect; holding a request and running three more frames add
    // none.
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST(ServerLink, NoServerAddressIsAFailedConnect) {
    LogCapture log;
    // A missing address takes the same way out as a refused connect: the link ends with the same
    // log prefix and nothing is thrown into the test.
    WorldMap map; // no server.host setting
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->hasEnded(); }));
    EXPECT_TRUE(log.hasError("Socket Exception: "));
}

TEST(ServerLink, AServerThatClosesMidMessageEndsTheLink) {
    LogCapture log;
    ScriptedServer server;
    WorldMap map(linkTo(server.port()));
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    // There is no line end, so the text stays an unfinished message, though its first fields could
    // already be read as a unit.
    server.push("getUnitsInServer<7^100^90^3^5^72^Ti");
    server.closeClient();
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->hasEnded(); }));
    // A few more frames give anything wrongly queued the chance to be handled; without them the
    // empty list below would prove little.
    map.frames(3);
    EXPECT_TRUE(log.hasError("Socket Exception: "));
    EXPECT_TRUE(map.server->allUnitsInServer.empty()) << "half a message is never handled";
    EXPECT_EQ(map.deployEvents, 0);
}

TEST(ServerLink, AMessageSplitOverReadsIsHandledOnceWhole) {
    ScriptedServer server;
    WorldMap map(linkTo(server.port()));
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    server.push("getUnitsIn");
    // Five frames with only a fragment there: the client has to keep it and wait, not handle it or
    // end the link.
    map.frames(5);
    EXPECT_EQ(map.deployEvents, 0);
    // This write finishes the first message and begins the second, so one read can carry the end
    // of one and the start of another.
    server.push("Server<>\nnewPlayer");
    ASSERT_TRUE(map.pumpUntil([&] { return map.deployEvents == 1; }));
    server.push("ToServer<>\n");
    ASSERT_TRUE(map.pumpUntil([&] { return map.showSideEvents == 1; })) << "the rest after a line end is kept";
    EXPECT_EQ(map.deployEvents, 1);
}

TEST(ServerLink, AMessageAboveTheMaximumLengthEndsTheLink) {
    LogCapture log;
    ScriptedServer server;
    WorldMap map(linkTo(server.port(), {{"server.maxMessageBytes", "100"}}));
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    // The 150 bytes have no line end. The limit therefore has to apply to the text collected so
    // far, or a sender could make the buffer grow without end.
    server.push("newPlayerToServer<>\n" + std::string(150, 'x'));
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->hasEnded(); }));
    // The link can end while the short message is still queued; these frames let it be handled.
    map.frames(3);
    EXPECT_EQ(map.showSideEvents, 1) << "the message before the long one is handled";
    EXPECT_TRUE(log.hasError("longer than 100 bytes"));
}

TEST(ServerLink, TheMaximumLengthHoldsAlsoForAMessageWhoseLineEndComesInTheSameRead) {
    // A side prompt padded to the given length (its value is not read), then a side confirmation.
    struct Case {
        std::size_t length;
        bool handled;
    };
    for (const Case c : {Case{100, true}, Case{101, false}}) {
        LogCapture log;
        ScriptedServer server;
        WorldMap map(linkTo(server.port(), {{"server.maxMessageBytes", "100"}}));
        ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
        // The text around the padding is 19 characters, 18 up to and including "<" and one for
        // ">". A length of 100 thus takes 81 x's. The line end is added later and does not count
        // towards the limit, so exactly 100 passes and 101 does not.
        const std::string prompt = "newPlayerToServer<" + std::string(c.length - 19, 'x') + ">";
        ASSERT_EQ(prompt.size(), c.length);
        server.push(prompt + "\nselectAxis<>\n");
        if (c.handled) {
            // The hide event comes from the second message, so the prompt before it has been
            // handled by then.
            ASSERT_TRUE(map.pumpUntil([&] { return map.hideSideEvents == 1; })) << c.length;
            EXPECT_EQ(map.showSideEvents, 1);
            EXPECT_FALSE(map.link->hasEnded());
            EXPECT_FALSE(log.hasError());
        } else {
            ASSERT_TRUE(map.pumpUntil([&] { return map.link->hasEnded(); })) << c.length;
            map.frames(3);
            EXPECT_EQ(map.showSideEvents + map.hideSideEvents, 0) << "nothing from the long message on";
            EXPECT_TRUE(log.hasError("longer than 100 bytes"));
        }
    }
}

TEST(ServerLink, AMessageThatCannotBeHandledEndsTheLinkAfterApplyingWhatItRead) {
    LogCapture log;
    ScriptedServer server;
    WorldMap map(linkTo(server.port()));
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    // The sections are applied from left to right. The speed is set first, then unit{1_2:} fails
    // because it has two numbers where the updates above have five. The speed is not rolled back,
    // and the side prompt behind the message is dropped.
    server.push("WorldWarData<UpdateSpeed{0.04}|unit{1_2:}>\nnewPlayerToServer<>\n");
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->hasEnded(); }));
    map.frames(3);
    EXPECT_FLOAT_EQ(map.server->updateSpeed, 0.04f);
    EXPECT_EQ(map.showSideEvents, 0) << "nothing after the faulty message";
    EXPECT_TRUE(log.hasError("Socket Exception: WorldWarData"));
    // The client closes its own side as well, so the server is not left with a dead connection.
    EXPECT_TRUE(ScriptedServer::waitFor([&] { return server.clientClosed(); }));
}

TEST(ServerLink, AsciiBothWays) {
    // One question mark stands for one character, not one byte: the two bytes of the first and the
    // three of the second each become a single "?".
    EXPECT_EQ(SocketConnection::toAscii("Pz\xc3\xa4 IV \xe2\x82\xac!"), "Pz? IV ?!");
    EXPECT_EQ(SocketConnection::toAscii("plain<1>\n"), "plain<1>\n");
    // The cast is needed because 0xe9 does not fit a signed char, and a braced list refuses a
    // narrowing conversion.
    const char bytes[] = {'a', static_cast<char>(0xe9), 'b'};
    EXPECT_EQ(SocketConnection::fromAscii(bytes, 3), "a?b");
}

TEST_F(Conversation, ASecondHandlerAsksForTheMapThenRemovesItselfAndTheFirstStays) {
    connect();
    GameObject& second = map.scene().createObject("ClientSocketHandler2");
    second.addComponent<ClientSocketHandler>(); // created while a live link is registered
    // This wait runs no frames of the map, so the request has to go out while the component is
    // being added.
    ASSERT_TRUE(ScriptedServer::waitFor([&] { return server.received().find("GetMap<>") != std::string::npos; }));
    // Taken while the object still exists; it turns false once the object is destroyed, after
    // which the plain reference must not be used.
    const ObjectRef ref(&second);
    map.frames(2);
    EXPECT_FALSE(ref) << "the second handler removed its own object";
    EXPECT_EQ(ClientSocketHandler::Instance(), map.handler);
    map.handler->selectAxis();
    // "GetMap<>" has no line end: on the wire it runs into the next request.
    EXPECT_TRUE(ScriptedServer::waitFor([&] { return server.received().find("GetMap<>selectAxis<>\n") != std::string::npos; }));
}

TEST(ServerLink, ALongMessageBelowTheMaximumArrivesWhole) {
    LogCapture log;
    ScriptedServer server;
    WorldMap map(linkTo(server.port()));
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    // 8 MiB in one message, read 2048 bytes at a time, then a short one.
    server.push("WorldWarData<weather{" + std::string(8u << 20, 'w') + "}|UpdateSpeed{0.05}>\nnewPlayerToServer<>\n");
    ASSERT_TRUE(map.pumpUntil([&] { return map.showSideEvents == 1; }));
    EXPECT_FLOAT_EQ(map.server->updateSpeed, 0.05f);
    EXPECT_FALSE(log.hasError());
}

TEST(ServerLink, SettingsThatDoNotParseAreReportedAndTheDefaultsUsed) {
    LogCapture log;
    WorldMapOptions o;
    o.maxMessageBytes = "lots";
    WorldMap map(o);
    // By the end of the first frame the setting has been read and the bad value reported under its
    // name.
    map.frames(1);
    EXPECT_TRUE(log.hasError("server.maxMessageBytes"));
}

TEST(ServerLink, TheEndOfTheSceneAbortsAConnectUnderWay) {
    // A listener that accepts nobody and whose queue is full: a connect to it waits.
    gv::test::FullListener full;
    ASSERT_TRUE(full.filled()) << "the listener's queue never filled";
    LogCapture log;
    {
        WorldMap map(linkTo(full.port()));
        ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnecting(); }));
        // The frames go on while the connect waits, since it runs on the link's own thread.
        map.frames(2);
        EXPECT_FALSE(map.link->isConnected());
        EXPECT_FALSE(map.link->hasEnded()) << "still connecting";
    } // the scene ends: the connect is aborted and the thread joined
    EXPECT_TRUE(log.contains("Server link closed before it was connected"));
    // An aborted connect is logged as a plain close. The error prefix is kept for connections that
    // failed by themselves.
    EXPECT_FALSE(log.hasError("Socket Exception"));
}
