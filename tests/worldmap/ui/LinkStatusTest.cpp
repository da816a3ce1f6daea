// The link's state in the top bar as the player reads it, and a tap on it that connects again at
// once, on the shipped scene against a scripted server on loopback.
#include "worldmap/map/MapHarness.hpp"
#include "worldmap/net/ScriptedServer.hpp"
#include "worldmap/net/SocketConnection.hpp"
#include "worldmap/ui/LinkStatusView.hpp"

namespace gv::test {
namespace {

using State = SocketConnection::State;

TEST(LinkStatus, EachStateReadsAsThePlayerExpects) {
    struct Case {
        SocketConnection::Status status;
        std::string text;
    };
    // Waiting seconds are rounded up, 3.2 to 4 and 0.01 to 1, so a retry still ahead does not read
    // as 0 s. While connecting, a third value of 0 gives CONNECTING and 2 gives RECONNECTING. The
    // missing address offers no tap, since its text names the setting instead.
    const Case cases[] = {
        {{State::Connecting, 0, 0, ""}, "CONNECTING..."},
        {{State::Connecting, 0, 2, ""}, "RECONNECTING..."},
        {{State::Connected, 0, 1, ""}, "ONLINE"},
        {{State::Offline, 3.2, 1, "the server closed the connection"}, "OFFLINE - retrying in 4 s (tap to retry)"},
        {{State::Offline, 0.01, 1, "refused"}, "OFFLINE - retrying in 1 s (tap to retry)"},
        {{State::Failed, 0, 0, "no server address: the setting server.host is not set"},
         "OFFLINE - no server set (server.host)"},
        {{State::Failed, 0, 1, "Connection refused"}, "OFFLINE - tap to retry"},
        {{State::None, 0, 0, ""}, "NO SERVER LINK"},
    };
    for (const Case& c : cases) EXPECT_EQ(LinkStatusView::textFor(c.status), c.text);
}

TEST(LinkStatus, TheTopBarShowsTheLinkOfflineAndATapOnItConnectsAgainAtOnce) {
    ScriptedServer server{ScriptedServer::Reconnects::Accepted};
    Settings s = testSettings();
    s.set("server.host", "127.0.0.1");
    s.set("server.port", std::to_string(server.port()));
    s.set("server.reconnectDelay", "30"); // only the tap connects again within the test
    s.set("server.reconnectMaxDelay", "30");
    RealMap w(s);
    auto& link = w.behaviour<SocketConnection>("SocketConnection");
    const auto label = [&] { return w.require("LinkStatus").transform().find("Label")->gameObject().getComponent<Text>()->text; };
    // Runs a frame before each check, so the scene keeps advancing while the test waits.
    const auto pump = [&](auto pred) { return ScriptedServer::waitFor([&] { w.frames(1); return pred(); }); };
    ASSERT_TRUE(pump([&] { return link.isConnected(); }));
    // One more frame lets the label catch up with a state that the link has only just reached.
    w.frames(1);
    EXPECT_EQ(label(), "ONLINE");

    // Refusing comes before closing, so that no new connection can be taken in between.
    server.refuse();
    server.closeClient();
    ASSERT_TRUE(pump([&] { return link.status().state == State::Offline; }));
    w.frames(1);
    // Only the beginning is compared, because the seconds shown count down.
    EXPECT_TRUE(startsWith(label(), "OFFLINE - retrying in ")) << label();
    EXPECT_NE(label().find("(tap to retry)"), std::string::npos);

    server.accept();
    // The tap goes to the centre of the element as laid out on screen, so the test does not depend
    // on a fixed position.
    const Rect r = w.require("LinkStatus").getComponent<Image>()->screenRect();
    w.tap({r.x + r.w / 2, r.y + r.h / 2});
    ASSERT_TRUE(pump([&] { return link.isConnected(); }));
    // The first connection and the one made by the tap are both counted.
    EXPECT_EQ(link.status().connections, 2);
    w.frames(1);
    EXPECT_EQ(label(), "ONLINE");
    EXPECT_TRUE(w.picks().empty()) << "the tap belongs to the top bar, not to the map";
}

} // namespace
} // namespace gv::test
