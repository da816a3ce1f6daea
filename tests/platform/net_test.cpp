// TCP client and listener on loopback: exchange, peer close, close waking a blocked receive,
// refused connections.
#include "common/net_listener.hpp"
#include "platform/core/game_error.hpp"
#include "platform/io/net.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace gv;

TEST(Net, ClientAndPeerExchangeBytesBothWays) {
    TcpListener listener;
    // Port 0 lets the system pick a free port, which port() then reports, so the test needs no
    // fixed number.
    listener.listen("127.0.0.1", 0);
    ASSERT_GT(listener.port(), 0);
    TcpClient client;
    EXPECT_FALSE(client.connected());
    client.connect("127.0.0.1", listener.port(), 5);
    EXPECT_TRUE(client.connected());
    auto peer = listener.accept(5);
    ASSERT_TRUE(peer);
    client.send("hello\n");
    char buf[64];
    // TCP keeps no message boundaries, so the six bytes of "hello\n" may come in pieces and are
    // gathered until all are there.
    std::string got;
    while (got.size() < 6) got.append(buf, peer->receive(buf, sizeof buf, 5));
    EXPECT_EQ(got, "hello\n");
    peer->send("world");
    got.clear();
    while (got.size() < 5) got.append(buf, client.receive(buf, sizeof buf));
    EXPECT_EQ(got, "world");
    peer->close();
    EXPECT_EQ(client.receive(buf, sizeof buf), 0u) << "the peer closed the link";
    EXPECT_FALSE(listener.accept(0.05)) << "no second client";
}

TEST(Net, CloseWakesAReceiveBlockedInAnotherThread) {
    TcpListener listener;
    listener.listen("127.0.0.1", 0);
    TcpClient client;
    client.connect("127.0.0.1", listener.port(), 5);
    auto peer = listener.accept(5);
    std::atomic<bool> returned{false};
    // GameError is caught inside the thread because an exception leaving a thread function ends
    // the whole process. Either a return or a throw counts as woken.
    std::thread reader([&] {
        char buf[16];
        try {
            client.receive(buf, sizeof buf);
        } catch (const GameError&) {
        }
        returned = true;
    });
    // Gives the reader time to block in receive, so that close() meets a waiting call.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client.close();
    // If close() did not wake the reader, the test would hang here instead of failing an
    // expectation.
    reader.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(client.connected());
    EXPECT_THROW(client.send("x"), GameError);
    char buf[4];
    EXPECT_EQ(peer->receive(buf, sizeof buf, 5), 0u);
}

TEST(Net, ConnectFailuresThrowWithTheSystemsText) {
    int port;
    {
        // The listener lives only in this block: its port was just valid, but nobody listens there
        // when the client connects.
        TcpListener l;
        l.listen("127.0.0.1", 0);
        port = l.port();
    }
    TcpClient client;
    try {
        client.connect("127.0.0.1", port, 5);
        FAIL() << "connected to a closed port";
    } catch (const GameError& e) {
        EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(client.connected());
    EXPECT_THROW(client.connect("", 4445), GameError);
    // TCP ports are 16 bits wide, so 65535 is the highest.
    EXPECT_THROW(client.connect("127.0.0.1", 70000), GameError);
    TcpListener l;
    EXPECT_THROW(l.listen("not an address", 0), GameError);
}
