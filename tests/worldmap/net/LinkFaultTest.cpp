// The server link against servers that misbehave, all on loopback: a connect that times out, a
// stream without line ends, a server that drips one byte at a time, one that says nothing, one
// that floods, one that vanishes; and a send while the receive thread is busy parsing.
#include "ScriptedServer.hpp"
#include "WorldMapFixture.hpp"

#include "common/net_listener.hpp"
#include "platform/core/log.hpp"
#include "platform/io/net.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace gv;
using gv::test::ScriptedServer;
using gv::test::linkTo;
using gv::test::WorldMap;
using gv::test::WorldMapOptions;

namespace {

// A loopback server that accepts one client and runs `script` on it in its own thread.
class RawServer {
public:
    explicit RawServer(std::function<void(TcpPeer&, const std::atomic<bool>& stop)> script) {
        listener_.listen("127.0.0.1", 0);
        thread_ = std::thread([this, script = std::move(script)] {
            std::unique_ptr<TcpPeer> peer;
            while (!stop_ && !peer) peer = listener_.accept(0.02);
            if (!peer) return;
            try {
                script(*peer, stop_);
            } catch (const std::exception&) {
                failedSend_ = true; // the client went away under a send
            }
            while (!stop_) { // keep the connection until the test is done with it
                if (!peer->readable(0.01)) continue;
                char b[256];
                try {
                    if (peer->receive(b, sizeof b, 0.01) == 0) break;
                } catch (const std::exception&) {
                    break;
                }
            }
        });
    }
    ~RawServer() {
        stop_ = true;
        thread_.join();
    }
    int port() const { return listener_.port(); }
    bool failedSend() const { return failedSend_; }

private:
    TcpListener listener_;
    std::atomic<bool> stop_{false}, failedSend_{false};
    std::thread thread_;
};

} // namespace

TEST(LinkFault, AConnectToAListenerThatNeverAcceptsTimesOut) {
    // A listener with a full queue that accepts nobody: connects to it wait until their timeout.
    gv::test::FullListener full;
    ASSERT_TRUE(full.filled()) << "the listener's queue never filled";
    LogCapture log;
    WorldMap map(linkTo(full.port(), {{"server.connectTimeout", "0.2"}}));
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->hasEnded(); }, 10));
    EXPECT_TRUE(log.hasError("Socket Exception: cannot connect")) << (log.errors().empty() ? "" : log.errors().front());
    EXPECT_FALSE(map.link->isConnected());
}

TEST(LinkFault, OneHundredMegabytesWithoutALineEndEndTheLinkAtTheMaximum) {
    // Sent in 1 MiB writes; the link ends when its held text passes 1 MiB, long before the end.
    constexpr std::size_t kChunk = 1u << 20, kTotal = 100u << 20;
    std::atomic<std::size_t> sent{0};
    RawServer server([&](TcpPeer& peer, const std::atomic<bool>& stop) {
        peer.send("newPlayerToServer<>\n");
        const std::string chunk(kChunk, 'x');
        while (sent < kTotal && !stop) {
            peer.send(chunk);
            sent += kChunk;
        }
    });
    LogCapture log;
    WorldMap map(linkTo(server.port(), {{"server.maxMessageBytes", std::to_string(kChunk)}}));
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->hasEnded(); }, 20));
    map.frames(4);
    EXPECT_TRUE(log.hasError("longer than 1048576 bytes"));
    EXPECT_EQ(map.showSideEvents, 1) << "the message before it is handled";
    EXPECT_LT(sent.load(), kTotal) << "the server could not write it all: nobody read it";
}

TEST(LinkFault, ADripOfOneByteEveryTenMillisecondsMakesWholeMessages) {
    const std::string stream = "newPlayerToServer<>\nselectAxis<>\n";
    RawServer server([&](TcpPeer& peer, const std::atomic<bool>& stop) {
        for (char c : stream) {
            if (stop) return;
            peer.send(std::string(1, c));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    LogCapture log;
    WorldMap map(linkTo(server.port()));
    ASSERT_TRUE(map.pumpUntil([&] { return map.hideSideEvents == 1; }, 10));
    map.frames(4);
    EXPECT_EQ(map.showSideEvents, 1);
    EXPECT_EQ(map.hideSideEvents, 1);
    EXPECT_EQ(map.player->side, 1);
    EXPECT_FALSE(log.hasError());
}

TEST(LinkFault, ASilentServerIsWaitedForAndTheLogSaysSo) {
    RawServer server([](TcpPeer&, const std::atomic<bool>&) {});
    LogCapture log;
    WorldMap map(linkTo(server.port(), {{"server.silenceSeconds", "0.05"}}));
    ASSERT_TRUE(map.pumpUntil([&] { return log.contains("Waiting for the game server: nothing received for"); }, 10));
    EXPECT_TRUE(map.link->isConnected()) << "silence does not end the link";
    EXPECT_FALSE(log.hasError());
}

TEST(LinkFault, AServerThatVanishesEndsTheLinkWithItsError) {
    // A raw socket closed with a zero linger: the client sees the connection reset.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    LogCapture log;
    WorldMap map(linkTo(ntohs(addr.sin_port)));
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    const int peer = ::accept(fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    const char part[] = "newPlayerToServer<>\nselectAx";
    ASSERT_EQ(::send(peer, part, sizeof part - 1, 0), static_cast<ssize_t>(sizeof part - 1));
    ASSERT_TRUE(map.pumpUntil([&] { return map.showSideEvents == 1; }));
    linger hard{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(peer);
    ::close(fd);
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->hasEnded(); }));
    map.frames(4);
    EXPECT_TRUE(log.hasError("Socket Exception: ")) << "ended by the reset or the close";
    EXPECT_EQ(map.hideSideEvents, 0) << "half a message is never handled";
    map.handler->selectAxis(); // dropped without notice
    map.frames(2);
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST(LinkFault, AFloodIsReadNoFasterThanTheFrameThreadAppliesItAndEveryMessageArrivesInOrder) {
    // The server writes numbered cell updates for unit 8 as fast as the link takes them. The
    // frame thread runs a fixed amount of queued work per pass (a budget clock that advances per
    // reading), taps the map and sends requests. The link holds at most its queue limit (plus the
    // messages of one read), the dispatcher a bounded number of entries, and unit 8 takes every
    // cell in order.
    constexpr int kMessages = 60000;
    constexpr std::size_t kQueued = 300;
    std::atomic<bool> unitsPlaced{false};
    RawServer server([&](TcpPeer& peer, const std::atomic<bool>& stop) {
        peer.send("getUnitsInServer<8^60^60^4^4^72^Jeep^0^4^^^:>\n");
        while (!unitsPlaced && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::string block;
        for (int i = 1; i <= kMessages && !stop; ++i) {
            block += "WorldWarData<unit{8_" + std::to_string(i) + "_4_4_4:}>\n";
            if (i % 500 == 0) {
                peer.send(block);
                block.clear();
            }
        }
        if (!block.empty()) peer.send(block);
    });
    LogCapture log;
    WorldMap map(linkTo(server.port(), {{"server.maxQueuedMessages", std::to_string(kQueued)}}));
    ASSERT_TRUE(map.pumpUntil([&] { return map.serverUnit(8) != nullptr; }));
    unitsPlaced = true;

    double now = 0;
    MainThread::setBudgetClock([&] { return now += 1; });
    MainThread::setPassBudget(2.5); // three entries (batches of one read each) per pass
    int last = 0, frames = 0;
    bool inOrder = true;
    std::size_t mostQueued = 0, mostPending = 0;
    const bool done = map.pumpUntil([&] {
        ++frames;
        if (frames % 2 == 0) map.engine.input().queuePointer(0, PointerAction::Down, {300, 200});
        else map.engine.input().queuePointer(0, PointerAction::Up, {300, 200});
        if (frames % 10 == 0) map.handler->onMoveUnit(8, 1, 2, 0);
        const int at = -map.serverUnit(8)->currentYPos;
        inOrder = inOrder && at >= last;
        last = at;
        mostQueued = std::max(mostQueued, map.link->queuedMessages());
        mostPending = std::max(mostPending, MainThread::pendingCount());
        return at == kMessages;
    }, 60);
    MainThread::setBudgetClock(nullptr);
    MainThread::setPassBudget(0);
    EXPECT_TRUE(done) << "reached " << last << " of " << kMessages;
    EXPECT_TRUE(inOrder);
    // One read of 2048 bytes holds at most 2048 / 32 of these messages.
    EXPECT_LE(mostQueued, kQueued + 2048 / 32);
    EXPECT_LE(mostPending, kQueued + 2048 / 32) << "the dispatcher holds no more than the link lets through";
    EXPECT_TRUE(log.contains("Receive queue full")) << "the limit was reached: the server was slowed down";
    EXPECT_FALSE(log.hasError()) << (log.errors().empty() ? "" : log.errors().front());
    EXPECT_FALSE(map.link->hasEnded());
    EXPECT_FALSE(server.failedSend());
}

TEST(LinkFault, LargeMessagesFillTheReceiveQueueByItsBytesLongBeforeItsMessageCount) {
    // Messages of about 1 KB each, and a message limit that is never reached: only the byte limit
    // can stop the receive thread while the frame thread applies nothing.
    constexpr int kMessages = 400;
    constexpr std::size_t kQueuedBytes = 32 * 1024;
    ScriptedServer server;
    LogCapture log;
    WorldMap map(linkTo(server.port(), {{"server.maxQueuedBytes", std::to_string(kQueuedBytes)},
                                        {"server.maxQueuedMessages", "1000000"}}));
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    server.push("getUnitsInServer<8^60^60^4^4^72^Jeep^0^4^^^:>\n");
    ASSERT_TRUE(map.pumpUntil([&] { return map.serverUnit(8) != nullptr; }));

    std::string flood;
    for (int i = 1; i <= kMessages; ++i) {
        std::string records;
        for (int r = 0; r < 80; ++r) records += "8_" + std::to_string(i) + "_4_4_4:";
        flood += "WorldWarData<unit{" + records + "}>\n";
    }
    const std::size_t messageBytes = flood.size() / kMessages;
    server.push(flood);
    // No frames now: the frame thread takes nothing off the queue until the link has either
    // paused or queued the whole flood.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!log.contains("Receive queue full") && map.link->queuedMessages() < static_cast<std::size_t>(kMessages) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(log.contains("Receive queue full")) << map.link->queuedMessages() << " messages queued";
    // Past the limit by at most one read (2048 bytes: three of these messages).
    const std::size_t oneRead = (2048 / messageBytes + 2) * (messageBytes + sizeof(ServerMessage));
    EXPECT_LE(map.link->queuedBytes(), kQueuedBytes + oneRead);
    EXPECT_LT(map.link->queuedMessages(), static_cast<std::size_t>(kMessages));

    // Once the frame thread applies again, every message arrives.
    EXPECT_TRUE(map.pumpUntil([&] { return -map.serverUnit(8)->currentYPos == kMessages; }));
    EXPECT_FALSE(log.hasError()) << (log.errors().empty() ? "" : log.errors().front());
}

TEST(LinkFault, ASendCompletesWhileTheReceiveThreadIsParsing) {
    // The parse of a large message is held in progress until the frame thread's request has
    // reached the server. Were the parse done under the lock that sendMessage takes, the send
    // would wait for it and the parse would give up waiting.
    ScriptedServer server;
    LogCapture log;
    WorldMap map(linkTo(server.port()));
    std::mutex m;
    std::condition_variable cv;
    bool parsing = false, sendDone = false, gaveUp = false;
    map.link->parseMessage = [&](std::string_view text, const MessageLimits& limits, ServerMessage& out) {
        if (text.size() > 1000) {
            std::unique_lock lock(m);
            parsing = true;
            cv.notify_all();
            gaveUp = !cv.wait_for(lock, std::chrono::seconds(10), [&] { return sendDone; });
        }
        parseServerMessage(text, limits, out);
    };
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    server.push("WorldWarData<weather{" + std::string(4u << 20, 'w') + "}|UpdateSpeed{0.05}>\n");
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return parsing; })) << "no parse began";
    }
    map.link->sendMessage("setPlayerID<7>\n"); // the frame thread's send, while the parse is held
    ASSERT_TRUE(server.waitForRequest("setPlayerID<7>"));
    {
        std::lock_guard lock(m);
        sendDone = true;
    }
    cv.notify_all();
    ASSERT_TRUE(map.pumpUntil([&] { return map.server->updateSpeed == 0.05f; }));
    EXPECT_FALSE(gaveUp) << "the send waited for the parse";
}

TEST(LinkFault, RefusedMessagesLeaveTheLinkAndTheOtherMessagesOfTheirReadAlone) {
    // In one write: a path past the limit (refused by the parse), a unit list past the unit limit
    // (refused when applied), and a side prompt after each.
    ScriptedServer server;
    LogCapture log;
    WorldMap map(linkTo(server.port(), {{"server.maxPathPoints", "3"}, {"server.maxUnits", "1"}}));
    ASSERT_TRUE(map.pumpUntil([&] { return map.link->isConnected(); }));
    server.push("MoveUnit<7|1,1:1,2:1,3:1,4:>\nnewPlayerToServer<>\n"
                "getUnitsInServer<1^10^10^1^1^36^a^0^1^^^:2^10^10^2^2^36^b^0^1^^^:>\nselectAllies<>\n");
    ASSERT_TRUE(map.pumpUntil([&] { return map.hideSideEvents == 1; }));
    map.frames(4);
    EXPECT_EQ(map.showSideEvents, 1);
    EXPECT_EQ(map.player->side, 2);
    EXPECT_TRUE(log.hasError("MoveUnit refused: a path of more than 3 points"));
    EXPECT_TRUE(log.hasError("getUnitsInServer refused"));
    EXPECT_TRUE(map.server->allUnitsInServer.empty());
    EXPECT_EQ(map.deployEvents, 0);
    EXPECT_FALSE(map.link->hasEnded()) << "a refused message does not end the link";
    EXPECT_EQ(map.link->queuedMessages(), 0u) << "applied batches give their share back";
}
