// Parsing of the server's messages (pure, as on the receive thread): values, records, paths, and
// the faults that end the link.
#include "worldmap/net/ServerMessage.hpp"

#include <gtest/gtest.h>

using namespace gv;
using K = ServerMessage::Kind;

TEST(ServerMessageParse, MessageValueIsTheTextBetweenTheFirstAngleBrackets) {
    // The value is the second piece when the text is cut at either bracket, whichever way it
    // points: "A<b<c>d>" gives "b", and "getUnitsInServer>x" gives "x" although it has no "<".
    EXPECT_EQ(parseMessageValue("getUnitsInServer<>"), "");
    EXPECT_EQ(parseMessageValue("MoveUnit<7|1,2:>"), "7|1,2:");
    EXPECT_EQ(parseMessageValue("A<b<c>d>"), "b");
    EXPECT_EQ(parseMessageValue("getUnitsInServer>x"), "x");
    // Without a bracket there is no second piece, which is a fault and not an empty value.
    EXPECT_THROW(parseMessageValue("selectAxis"), GameError);
}

TEST(ServerMessageParse, NamesAreRecognisedByTheirBeginningInOrder) {
    // The beginning must match in case too, so "worldWarData" is ignored while "WorldWarData" is
    // known. ChangeUnitPath shares the kind of MoveUnit. An unknown or empty text is ignored
    // without a fault.
    const std::pair<const char*, K> cases[] = {
        {"getDataFromServer<>", K::DataFromServer}, {"WorldWarData<time{1}>", K::WorldWar},
        {"getUnitsInServer<>", K::UnitsInServer},   {"newPlayerToServer<x>", K::NewPlayer},
        {"selectAxis<>", K::SelectAxis},            {"selectAllies<>", K::SelectAllies},
        {"MoveUnit<>", K::MoveUnit},                {"ChangeUnitPath<>", K::MoveUnit},
        {"AttackUnit<1^2^3>", K::AttackUnit},       {"Hello<>", K::Ignored},
        {"worldWarData<>", K::Ignored},             {"", K::Ignored},
    };
    for (const auto& [text, kind] : cases) {
        const ServerMessage m = parseServerMessage(text);
        EXPECT_EQ(m.kind, kind) << text;
        EXPECT_TRUE(m.ok()) << text << ": " << m.error.value_or("");
    }
}

TEST(ServerMessageParse, PathsSkipEmptyPointsAndTurnServerPairsIntoCells) {
    // A server pair a,b becomes the cell (-b, -a, 0), swapped and negated, so "3,5" is read as
    // (-5, -3, 0).
    EXPECT_EQ(parsePath("3,5", '_'), (std::vector<Vec3i>{{-5, -3, 0}}));
    EXPECT_EQ(parsePath("_1,2__3,4_", '_'), (std::vector<Vec3i>{{-2, -1, 0}, {-4, -3, 0}}));
    // Blanks around a number are accepted, and a negative coordinate turns positive: a = -1 and b
    // = 2 give (-2, 1, 0).
    EXPECT_EQ(parsePath(":-1, 2 :", ':'), (std::vector<Vec3i>{{-2, 1, 0}}));
    EXPECT_TRUE(parsePath("", ':').empty());
    // Only a wholly empty piece is skipped; one that holds something must hold two numbers.
    EXPECT_THROW(parsePath("1", '_'), GameError);
    EXPECT_THROW(parsePath("1,x", '_'), GameError);
}

TEST(ServerMessageParse, CardsSideAndHQPointsOfGetDataFromServer) {
    // Sections are parted by "|", records by ":" and fields by "^". The empty record inside "::"
    // is skipped, and the unknown section Other leaves no entry, so HQ is data[2] although it is
    // written fourth.
    const ServerMessage m = parseServerMessage(
        "getDataFromServer<Card{11^120^Tiger^1^1001^36.5^10_20^30_40::12^80^Sherman^2^1002^50^^:}|PlayerSide{ 2 }|"
        "Other{x}|HQ{3_27^500::4_4^30000}>");
    // The text after << is evaluated only when the check fails, so the error is dereferenced only
    // then.
    ASSERT_TRUE(m.ok()) << *m.error;
    ASSERT_EQ(m.data.size(), 3u);
    const auto& cards = m.data[0].cards;
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0]->card_id, 11);
    // A card carries a single HP number, here 120, which fills both the current and the base HP.
    EXPECT_EQ(cards[0]->currentHP, 120);
    EXPECT_EQ(cards[0]->baseHP, 120);
    EXPECT_EQ(cards[0]->card_name, "Tiger");
    EXPECT_EQ(cards[0]->country_id, 1);
    EXPECT_EQ(cards[0]->card_no, "1001");
    EXPECT_FLOAT_EQ(cards[0]->speed, 36.5f);
    EXPECT_EQ(cards[0]->cxStr, "10_20");
    EXPECT_EQ(cards[0]->cyStr, "30_40");
    EXPECT_EQ(cards[0]->index, 0);
    EXPECT_EQ(cards[1]->index, 1) << "index counts non-empty records only";
    EXPECT_EQ(cards[1]->cxStr, "");
    EXPECT_EQ(m.data[1].side, 2);
    ASSERT_EQ(m.data[2].hqs.size(), 2u);
    // HQ cells stay as sent: "3_27" is x 3 and y 27, without the swap and change of sign that path
    // points get.
    EXPECT_EQ(m.data[2].hqs[0].x, 3);
    EXPECT_EQ(m.data[2].hqs[0].y, 27);
    EXPECT_EQ(m.data[2].hqs[0].points, 500);
}

TEST(ServerMessageParse, UnitListRecordsHaveTwelveFields) {
    const ServerMessage m =
        parseServerMessage("getUnitsInServer<7^100^90^3^5^36^Tiger^1^4^10^20^2,3_4,5_::8^50^50^0^0^72^Jeep^0^2^^^:>");
    ASSERT_TRUE(m.ok()) << *m.error;
    ASSERT_EQ(m.units.size(), 2u);
    const Unit& u = *m.units[0];
    EXPECT_EQ(u.card_id, 7);
    // Unlike a card, a unit on the server has two HP fields, the base value before the current
    // one.
    EXPECT_EQ(u.baseHP, 100);
    EXPECT_EQ(u.currentHP, 90);
    // Fields four and five are the position, turned as path points are: the first number, 3,
    // becomes y -3 and the second, 5, becomes x -5.
    EXPECT_EQ(u.currentYPos, -3);
    EXPECT_EQ(u.currentXPos, -5);
    EXPECT_FLOAT_EQ(u.speed, 36);
    EXPECT_EQ(u.card_name, "Tiger");
    EXPECT_TRUE(u.isCapturing);
    EXPECT_EQ(u.country_id, 4);
    EXPECT_EQ(u.cxStr, "10");
    EXPECT_EQ(u.cyStr, "20");
    // The path is the twelfth field and parts its points with "_", since ":" already ends the
    // record. Its first point 2,3 becomes (-3, -2, 0).
    EXPECT_EQ(u.pathPoint, (std::vector<Vec3i>{{-3, -2, 0}, {-5, -4, 0}}));
    EXPECT_FALSE(m.units[1]->isCapturing);
    // An empty last field means a unit without a path; the field is still there, because the
    // record has all eleven "^" separators.
    EXPECT_TRUE(m.units[1]->pathPoint.empty());
    EXPECT_TRUE(parseServerMessage("getUnitsInServer<>").units.empty());
}

TEST(ServerMessageParse, MovesAndAttacks) {
    // The unit's id stands before "|" and its path after it. Here the points are parted by ":",
    // and the empty one inside "::" is skipped.
    ServerMessage m = parseServerMessage("MoveUnit<12|3,5::4,6:>");
    ASSERT_TRUE(m.ok());
    EXPECT_TRUE(m.hasMove);
    EXPECT_EQ(m.unitID, 12);
    EXPECT_EQ(m.path, (std::vector<Vec3i>{{-5, -3, 0}, {-6, -4, 0}}));
    m = parseServerMessage("ChangeUnitPath<>");
    // An empty value is no fault, but it holds no move either, so ok() alone does not tell that
    // there is a path to apply; hasMove does.
    EXPECT_TRUE(m.ok());
    EXPECT_FALSE(m.hasMove);
    m = parseServerMessage("AttackUnit<7^8^-30>");
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.attackerID, 7);
    EXPECT_EQ(m.targetID, 8);
    EXPECT_EQ(m.result, -30);
}

TEST(ServerMessageParse, FaultsKeepWhatWasReadBeforeThem) {
    struct Case {
        const char* text;
        std::size_t unitsKept; // cards or server units read before the fault
    };
    // A record counts only once all its fields are read. In the first case the second card breaks
    // at its HP, so one card stays; a single unit whose last path point is broken leaves none.
    const Case cases[] = {
        {"getDataFromServer<Card{1^2^a^1^n^3^^:2^x^b^1^n^3^^}>", 1}, // HP not a number
        {"getDataFromServer<Card{1^2^a^1^n^3^^:2^3^b}>", 1},         // fields missing
        {"getDataFromServer<Card>", 0},                              // section without "{"
        {"getUnitsInServer<1^2^3^4^5^6^a^0^1^^^:2^2^3^4^5^6.5^b^0^1^^^>", 1}, // speed must be an integer
        {"getUnitsInServer<1^2^3^4^5^6^a^0^1^^^1,_>", 0},              // a path point without b
        {"MoveUnit<7>", 0},
        {"MoveUnit<x|1,2>", 0},
        {"AttackUnit<1^2>", 0},
        {"selectAxis", 0}, // no "<"
    };
    for (const auto& c : cases) {
        const ServerMessage m = parseServerMessage(c.text);
        EXPECT_FALSE(m.ok()) << c.text;
        std::size_t kept = m.units.size();
        for (const auto& s : m.data) kept += s.cards.size();
        EXPECT_EQ(kept, c.unitsKept) << c.text;
        // A MoveUnit with a bad id or without a path must not pass for a move, even where the id
        // itself was readable, as in "MoveUnit<7>".
        EXPECT_FALSE(m.hasMove) << c.text;
    }
}

TEST(WorldWarDataParse, SectionsInOrderAndEveryUnitRecordEndsWithAColon) {
    // Unit records are cut at ":" and the last piece is dropped, so these two records need their
    // closing colon. HQ records do not, and their empty pieces are skipped. weather and time are
    // passed over, so the "x" in time is no fault and three sections remain.
    WorldWarData d = WorldWarData::parse("unit{7_3_5_3_6:8_1_1_1_2:}|weather{rain}|time{x}|HQ{3_27^2::4_4^5}|UpdateSpeed{0.03}");
    ASSERT_FALSE(d.error) << *d.error;
    ASSERT_EQ(d.sections.size(), 3u);
    ASSERT_EQ(d.sections[0].units.size(), 2u);
    EXPECT_EQ(d.sections[0].units[0].card_id, 7);
    // The payload keeps unit numbers as sent: nb is the fifth integer, 6, with its sign unchanged.
    EXPECT_EQ(d.sections[0].units[0].nb, 6);
    EXPECT_EQ(d.sections[1].hqs.size(), 2u);
    EXPECT_FLOAT_EQ(d.sections[2].updateSpeed, 0.03f);

    d = WorldWarData::parse("unit{7_3_5_3_6}");
    ASSERT_FALSE(d.error);
    EXPECT_TRUE(d.sections[0].units.empty()) << "the last piece is never a record";
}

TEST(WorldWarDataParse, MalformedPayloadsEndWithAnErrorAfterTheGoodPart) {
    // The counts show what a fault leaves behind. A unit or HQ section stays even when its first
    // record is bad, whereas an UpdateSpeed whose number does not parse adds no section, so only
    // the HQ before it remains.
    const std::pair<const char*, std::size_t> cases[] = {
        {"UpdateSpeed{0.5}|weather", 1},        // a section without "{"
        {"unit{7_3_5_3:}", 1},                  // fewer than five integers (section kept, empty)
        {"unit{7_3_5_3_6::}", 1},               // an empty record before the last ":"
        {"HQ{1_2^1}|UpdateSpeed{fast}", 1},     // a number that does not parse
        {"HQ{1_2}", 1},                         // an HQ record without its side
    };
    for (const auto& [text, sections] : cases) {
        const WorldWarData d = WorldWarData::parse(text);
        EXPECT_TRUE(d.error) << text;
        EXPECT_EQ(d.sections.size(), sections) << text;
    }
    // Cutting at ":" gives the record and two empty pieces. The last is dropped, but the middle
    // one is read as a record and has no integers; unlike in HQ, empty unit records are not
    // skipped.
    const WorldWarData d = WorldWarData::parse("unit{7_3_5_3_6::}");
    ASSERT_EQ(d.sections.size(), 1u);
    EXPECT_EQ(d.sections[0].units.size(), 1u) << "the record before the fault stays";
}

TEST(ServerMessageParse, ASidePromptIsHandledWithoutReadingItsValue) {
    // The prompt carries nothing that is read, so its form beyond the name does not matter.
    for (const char* text : {"newPlayerToServer", "newPlayerToServer<", "newPlayerToServer>1", "newPlayerToServer<a<b>"}) {
        // For selectAxis a missing bracket is a fault; here even the bare name must parse.
        const ServerMessage m = parseServerMessage(text);
        EXPECT_EQ(m.kind, K::NewPlayer) << text;
        EXPECT_TRUE(m.ok()) << text << ": " << m.error.value_or("");
    }
}

TEST(ServerMessageParse, MessagesPastTheirLimitsAreRefusedWhole) {
    // The first number bounds the records, the second the path points. Both bounds are inclusive:
    // 5 records or 3 points still pass.
    const MessageLimits limits{5, 3};
    // path(3, ':') gives "1,0:1,1:1,2:", so each point is distinct and ends with the separator.
    auto path = [](int n, char sep) {
        std::string p;
        for (int i = 0; i < n; ++i) p += "1," + std::to_string(i) + sep;
        return p;
    };
    // Each record has an empty path, so these cases reach the record limit without touching the
    // one for points.
    auto units = [](int n) {
        std::string u;
        for (int i = 0; i < n; ++i) u += std::to_string(i) + "^1^1^1^1^36^a^0^1^^^:";
        return u;
    };
    struct Case {
        std::string text;
        bool refused;
    };
    // Counts add up over the whole message. Two cards and four HQs make 6 records, past 5, though
    // neither section is; 3 units and 2 HQs make exactly 5 and pass. Two units with 3 points each
    // are refused too, since their 6 points together exceed either limit.
    const Case cases[] = {
        {"MoveUnit<7|" + path(3, ':') + ">", false},
        {"MoveUnit<7|" + path(4, ':') + ">", true},                  // one path of more than 3 points
        {"getUnitsInServer<" + units(5) + ">", false},
        {"getUnitsInServer<" + units(6) + ">", true},                // more than 5 records
        {"getUnitsInServer<1^1^1^1^1^36^a^0^1^^^" + path(3, '_') + ":2^1^1^1^1^36^a^0^1^^^" + path(3, '_') + ">", true},
        {"getDataFromServer<Card{1^1^a^1^n^3^^:2^1^a^1^n^3^^:}|HQ{1_1^5:2_2^5:3_3^5:4_4^5}>", true},
        {"WorldWarData<unit{1_1_1_1_1:2_1_1_1_1:3_1_1_1_1:}|HQ{1_1^2:2_2^2:}>", false},
        {"WorldWarData<unit{1_1_1_1_1:2_1_1_1_1:3_1_1_1_1:}|HQ{1_1^2:2_2^2:3_3^1}>", true},
    };
    for (const auto& c : cases) {
        const ServerMessage m = parseServerMessage(c.text, limits);
        EXPECT_EQ(m.refused, c.refused) << c.text;
        if (!c.refused) {
            EXPECT_TRUE(m.ok()) << c.text << ": " << m.error.value_or("");
            continue;
        }
        EXPECT_NE(m.error.value_or("").find("refused"), std::string::npos) << c.text;
        // A refusal drops everything, whereas a fault keeps the records read before it.
        EXPECT_TRUE(m.units.empty() && m.data.empty() && m.path.empty() && !m.hasMove && m.worldWar.sections.empty())
            << c.text << ": nothing of it is kept";
    }
}

TEST(ServerMessageParse, CellCoordinatesWhoseNegationDoesNotFitAreFaults) {
    // -2147483648 has no 32-bit negation; -2147483647 and 2147483647 do.
    const char* bad[] = {
        "MoveUnit<1001|-2147483648,-2147483648:>",
        "MoveUnit<1001|1,-2147483648:>",
        "getUnitsInServer<7^1^1^-2147483648^1^36^a^0^1^^^:>",
        "getUnitsInServer<7^1^1^1^-2147483648^36^a^0^1^^^:>",
        "getUnitsInServer<7^1^1^1^1^36^a^0^1^^^-2147483648,0_>",
        "WorldWarData<unit{7_-2147483648_1_1_1:}>",
        "WorldWarData<unit{7_1_1_1_-2147483648:}>",
    };
    for (const char* text : bad) {
        const ServerMessage m = parseServerMessage(text);
        EXPECT_FALSE(m.ok()) << text;
        // A number out of range is a fault in the data, not a limit exceeded, so the message must
        // not count as refused.
        EXPECT_FALSE(m.refused) << text;
        EXPECT_NE(m.error.value_or("").find("out of range"), std::string::npos) << text << ": " << m.error.value_or("");
    }
    ServerMessage m = parseServerMessage("MoveUnit<1001|-2147483647,2147483647:>");
    ASSERT_TRUE(m.ok()) << *m.error;
    // With a = -2147483647 and b = 2147483647, the cell (-b, -a, 0) has the same two numbers in
    // the same order, and both fit.
    EXPECT_EQ(m.path, (std::vector<Vec3i>{{-2147483647, 2147483647, 0}}));
    m = parseServerMessage("WorldWarData<unit{-2147483648_2147483647_-2147483647_0_0:}|HQ{-2147483648_-2147483648^1}>");
    ASSERT_TRUE(m.ok()) << *m.error << ": ids and HQ cells are not negated";
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the plain literal
    // would have another type.
    EXPECT_EQ(m.worldWar.sections[0].units[0].card_id, -2147483647 - 1);
}

namespace {
// Everything a parsed payload holds, as text, so two parses can be compared whole.
std::string describe(const WorldWarData& d) {
    // Only the presence of an error is recorded, not its wording, so two parses that fail with
    // different texts still compare equal.
    std::string s = d.refused ? "refused " : "";
    if (d.error) s += "error ";
    for (const auto& sec : d.sections) {
        s += "[" + std::to_string(static_cast<int>(sec.kind));
        for (const auto& c : sec.units)
            s += " " + std::to_string(c.card_id) + "," + std::to_string(c.a) + "," + std::to_string(c.b) + "," +
                 std::to_string(c.na) + "," + std::to_string(c.nb);
        for (const auto& h : sec.hqs) s += " hq" + std::to_string(h.x) + "," + std::to_string(h.y) + "," + std::to_string(h.side);
        // std::to_string prints a float with six decimals, so a smaller difference in speed would
        // not show.
        s += " speed" + std::to_string(sec.updateSpeed) + "]";
    }
    return s;
}
} // namespace

TEST(ServerMessageParse, UnitPositionMessagesReadAsThePayloadRulesSay) {
    // Unit positions alone are read on a shorter path; every message, of that form or near it,
    // must come out as the payload's own rules read its value, also when parsed into a message
    // that held more sections before.
    const char* cases[] = {
        "WorldWarData<unit{8_123_4_4_4:}>",
        "WorldWarData<unit{1_2_3_4_5:-6_-7_8_9_-10:}>text after the value",
        "WorldWarData<unit{}>",
        "WorldWarData<unit{1_2_3_4_5}>",           // the last piece is no record
        "WorldWarData<unit{1_2_3_4_5_6:}>",        // a sixth field is not read
        "WorldWarData<unit{1_2_3_4:}>",            // a field missing
        "WorldWarData<unit{1_2_3_4_1234567890:}>", // ten digits
        "WorldWarData<unit{ 1_2_3_4_+5 :}>",       // blanks and a sign
        "WorldWarData<unit{-_2_3_4_5:}>",
        "WorldWarData<unit{1_2_3_4_5::}>",         // an empty record
        "WorldWarData<unit{1_2_3_4_5:}|HQ{3_27^2}|UpdateSpeed{0.5}>",
        "WorldWarData<unit{1_2_3_4_5:}",           // no closing bracket
        "WorldWarData<unit{1_2_3_4_5:}}>",
        "WorldWarData<unit{1_2_3_4_5:<}>",
        "WorldWarData<unit{1_2_3_4_5:1_1_1_1_1:1_1_1_1_1:}>", // past the record limit
        "WorldWarData<unit{7_-2147483648_1_1_1:}>",
        // every length of number, signs, and numbers ending at each separator
        "WorldWarData<unit{0_1_12_123_1234:12345_123456_1234567_12345678_123456789:}>",
        "WorldWarData<unit{-0_-9_-98_-987_-9876:-98765_-987654_-9876543_-98765432_-987654321:}>",
        "WorldWarData<unit{1_2_3_4_9999999:}>",
        "WorldWarData<unit{1_2_3_4_99999999}>",
        "WorldWarData<unit{1_2_3_4_1234567}>",
        "WorldWarData<unit{1_2_3_4_5-:}>",
        "WorldWarData<unit{1_2_3_4_--5:}>",
        "WorldWarData<unit{1_2_3_4_5\x80:}>",
        "WorldWarData<unit{1_2_3_4_/:}>",
        "WorldWarData<unit{1_2_3_4_::}>",
        "WorldWarData<unit{1_2_3_4_-",
        "WorldWarData<unit{1_2_3_4_55",
    };
    // With two records allowed, the case with three is refused; ten points are never reached, as
    // these payloads carry no paths.
    const MessageLimits limits{2, 10};
    ServerMessage reused;
    for (const char* text : cases) {
        // The reference takes the long way: cut out the value, then read it by the payload's rules
        // under the same record limit.
        const WorldWarData expected = WorldWarData::parse(parseMessageValue(text), limits.maxRecords);
        // Fills the message with three sections and two records, just within the limit, so
        // anything the next parse fails to clear shows up in the comparison.
        parseServerMessage("WorldWarData<unit{9_9_9_9_9:}|HQ{1_1^1}|UpdateSpeed{1}>", limits, reused);
        parseServerMessage(text, limits, reused);
        const ServerMessage fresh = parseServerMessage(text, limits);
        // The cast gives both pointers the same type; a braced list of mixed pointer types could
        // not be deduced.
        for (const ServerMessage* m : {&fresh, static_cast<const ServerMessage*>(&reused)}) {
            EXPECT_EQ(m->kind, K::WorldWar) << text;
            EXPECT_EQ(m->refused, expected.refused) << text;
            EXPECT_EQ(m->ok(), !expected.error) << text;
            // Contents are compared after a fault too, but not after a refusal, because a refused
            // message keeps nothing.
            if (!expected.refused) {
                EXPECT_EQ(describe(m->worldWar), describe(expected)) << text;
            }
        }
        // The link's short way: a message it takes must read as the payload's rules read it (one
        // section of records, no fault), appended after what the list held; one it leaves must
        // leave the list as it was.
        std::vector<WorldWarData::UnitCell> cells{{1, 2, 3, 4, 5}};
        WorldWarData got;
        got.sections.push_back({WorldWarData::Section::Kind::Units, {}, {}, 0});
        // Either answer is accepted, so a message may be left to the full parser; but one that is
        // taken must be free of faults.
        if (parseUnitPositionsOnly(text, limits.maxRecords, cells)) {
            EXPECT_TRUE(!expected.error && !expected.refused) << text;
            // Skips the cell that was in the list beforehand, leaving just the appended ones.
            got.sections[0].units.assign(cells.begin() + 1, cells.end());
            EXPECT_EQ(describe(got), describe(expected)) << text;
        } else {
            // This also holds when the fault comes late: in "1_2_3_4_5::" the first record is
            // good, yet it must not stay in the list.
            EXPECT_EQ(cells.size(), 1u) << text;
        }
        EXPECT_EQ(cells[0].card_id, 1) << text;
    }
}
