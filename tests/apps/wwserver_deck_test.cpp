// The reference server deals the deck of the side the player chooses, each card with its own
// picture, over a loopback connection.
#include "platform/io/net.hpp"
#include "support/ReferenceServer.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using gv::test::readFile;
using gv::test::ReferenceServer;
using gv::test::TempDir;

namespace {

// Reads until `count` replies have come (bounded in time); the pushed updates of every tick are
// skipped.
std::vector<std::string> readLines(gv::TcpClient& c, std::string& pending, std::size_t count) {
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[4096];
    while (lines.size() < count && std::chrono::steady_clock::now() < end) {
        for (std::size_t nl; lines.size() < count && (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.rfind("WorldWarData<", 0) != 0 && line.rfind("MoveUnit<", 0) != 0 && line.rfind("AttackUnit<", 0) != 0)
                lines.push_back(std::move(line));
        }
        if (lines.size() == count || !c.waitReadable(0.05)) continue;
        const std::size_t n = c.receive(buf, sizeof buf);
        if (n == 0) break;
        pending.append(buf, n);
    }
    return lines;
}

} // namespace

TEST(WwserverDecks, TheDeckFollowsTheChosenSideWithItsOwnPictures) {
    // Player 7 takes the Axis, player 8 the Allies; each card id is the player's (100 * id + 10 + k).
    const struct {
        int player;
        const char* choice;
        const char* cards;
    } sides[] = {
        {7, "selectAxis", "Card{711^120^Panzer IV^1^1001^36^40^30:712^80^Grenadiers^1^1002^60^^:713^90^Flak 88^1^1003^30^40^30:"
                          "714^70^Stuka^1^1004^90^^:}|PlayerSide{1}"},
        {8, "selectAllies", "Card{815^110^Sherman^4^1005^40^40^30:816^80^Riflemen^4^1006^60^^:817^90^Howitzer^4^1007^30^40^30:"
                            "818^70^P-51 Mustang^4^1008^90^^:}|PlayerSide{2}"},
    };
    TempDir dir;
    ReferenceServer server(dir / "server.txt", 60, "--quiet");
    ASSERT_GT(server.port, 0);
    for (const auto& side : sides) {
        SCOPED_TRACE(side.choice);
        const std::string ask = "getDataFromServer<" + std::to_string(side.player) + ">\n";
        {
            gv::TcpClient c;
            c.connect("127.0.0.1", server.port, 5);
            std::string pending;
            c.send(ask);
            auto lines = readLines(c, pending, 2);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0].rfind("getDataFromServer<Card{}|PlayerSide{0}|HQ{", 0), 0u) << lines[0]; // no side, no cards
            EXPECT_EQ(lines[1], "newPlayerToServer<>");
            c.send(std::string(side.choice) + "<>\n");
            lines = readLines(c, pending, 2);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0], std::string(side.choice) + "<>");
            EXPECT_EQ(lines[1].rfind(std::string("getDataFromServer<") + side.cards + "|HQ{", 0), 0u) << lines[1];
            // A second choice deals nothing more.
            c.send(std::string(side.choice) + "<>\n");
            lines = readLines(c, pending, 1);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], std::string(side.choice) + "<>");
            // Every unit list holds every unit on the map: the client keeps one object per unit.
            c.send("getUnitsInServer<>\ngetUnitsInServer<>\n");
            lines = readLines(c, pending, 2);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_NE(lines[0].find("^Panzer IV^"), std::string::npos) << lines[0]; // the garrison
            EXPECT_EQ(lines[1], lines[0]);
        }
        // The player connects again (a phone that lost its network): the same side and deck, and
        // no question for a side.
        gv::TcpClient again;
        again.connect("127.0.0.1", server.port, 5);
        std::string pending;
        again.send(ask);
        const auto lines = readLines(again, pending, 1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(std::string("getDataFromServer<") + side.cards + "|HQ{", 0), 0u) << lines[0];
        again.send("getUnitsInServer<>\n");
        const auto more = readLines(again, pending, 1);
        ASSERT_EQ(more.size(), 1u);
        EXPECT_EQ(more[0].rfind("getUnitsInServer<9001^", 0), 0u) << more[0] << ": not a side question";
    }
}
