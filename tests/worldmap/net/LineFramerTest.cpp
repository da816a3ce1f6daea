// Framing the server's byte stream into messages, fed as the socket delivers it: lines split
// over reads, several in one read, the maximum length, and bytes that are not ASCII.
#include "worldmap/net/LineFramer.hpp"

#include "platform/core/game_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gv;

namespace {

// Feeds the reads in order; returns the lines handed on (and "!" + the fault, if one was thrown).
std::vector<std::string> frame(const std::vector<std::string>& reads, std::size_t max = 100) {
    LineFramer framer(max);
    std::vector<std::string> lines;
    try {
        for (std::string r : reads) framer.feed(r.data(), r.size(), [&](std::string_view l) { lines.emplace_back(l); });
    } catch (const GameError& e) {
        lines.push_back(std::string("!") + e.what());
    }
    return lines;
}

} // namespace

TEST(LineFramer, LinesAcrossReadsInStreamOrder) {
    using V = std::vector<std::string>;
    const std::pair<V, V> cases[] = {
        {{"a<1>\n"}, {"a<1>"}},
        {{"a<1>\nb<2>\n"}, {"a<1>", "b<2>"}},               // two in one read
        {{"a<", "1>", "\n"}, {"a<1>"}},                      // one over three reads
        {{"a<1>\nb<", "2>\nc"}, {"a<1>", "b<2>"}},           // the rest waits for its line end
        {{"\n\n"}, {"", ""}},                                // empty lines are messages too
        {{"x"}, {}},                                         // no line end: nothing yet
        {{"a\xe9\xff\n"}, {"a??"}},                          // bytes above 127 read as "?"
        {{std::string("n\0l\n", 4)}, {std::string("n\0l", 3)}}, // a NUL stays in its line
    };
    for (const auto& [reads, lines] : cases) EXPECT_EQ(frame(reads), lines) << reads.front();
}

TEST(LineFramer, TheMaximumLengthHoldsWithOrWithoutTheLineEnd) {
    const std::string at(100, 'x'), over(101, 'x');
    using V = std::vector<std::string>;
    EXPECT_EQ(frame({at + "\n"}), V{at});
    EXPECT_EQ(frame({at.substr(0, 60), at.substr(60) + "\n"}), V{at}) << "joined from two reads";
    const std::string fault = "!a message is longer than 100 bytes";
    EXPECT_EQ(frame({"ok\n" + over + "\nnext\n"}), (V{"ok", fault})) << "the line end came in the same read";
    EXPECT_EQ(frame({over.substr(0, 50), over.substr(50)}), V{fault}) << "no line end yet, already too long";
    EXPECT_EQ(frame({"ok\n" + over}), (V{"ok", fault}));
}

TEST(LineFramer, AStreamWithoutLineEndsHoldsNoMoreThanTheMaximum) {
    LineFramer framer(1 << 16);
    std::string chunk(2048, 'w');
    std::size_t fed = 0;
    bool refused = false;
    while (fed < (1u << 20) && !refused) {
        try {
            framer.feed(chunk.data(), chunk.size(), [](std::string_view) { FAIL() << "no line end was sent"; });
            fed += chunk.size();
        } catch (const GameError&) {
            refused = true;
        }
        EXPECT_LE(framer.pendingBytes(), framer.maxMessageBytes());
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(fed, 1u << 16) << "refused by the read that passed the maximum";
}
