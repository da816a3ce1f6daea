// Applying the server's messages to the world map (records, HQs, unit objects, scene events),
// driven as the receive thread drives it, with the dispatcher running in fixed frames.
#include "WorldMapFixture.hpp"

#include "effects/Ellipse.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/log.hpp"
#include "support/SceneObjects.hpp"

#include <gtest/gtest.h>

using namespace gv;
using gv::test::WorldMap;
using gv::test::WorldMapOptions;

namespace {

// The fixture builds its map in the constructor's initializer list, so the options have to come
// ready-made from a single expression.
WorldMapOptions noLink() {
    WorldMapOptions o;
    o.withLink = false;
    return o;
}

// A world map without a server link.
struct MessageHandling : ::testing::Test {
    // googletest builds a new fixture for each test, so units, cards and event counts start afresh
    // every time. Members are built in the order of their declaration, so log is already in place
    // when the two frames run in this body, before the first message of a test.
    MessageHandling() : map(noLink()) { map.frames(2); }
    WorldMap map;
    LogCapture log;

    // Two units: 7 (the player's card, path of two cells, shooting point) and 8 (another side's).
    void placeTwoUnits() {
        // The cards go before the unit list, since a listed unit counts as the player's when a
        // card with its id is held. Only 7 has one here.
        map.receive("getDataFromServer<Card{7^100^Tiger^1^1001^36^10^10:}|PlayerSide{1}>");
        map.receive("getUnitsInServer<7^100^90^3^5^36^Tiger^0^1^10^10^:8^60^60^4^4^72^Jeep^0^4^^^:>");
    }
    // Gives null when no object is placed for the id, so a test can assert on the result before
    // using it, or check that a unit was left out.
    GameObject* objectOf(int id) {
        auto* w = map.serverAction->getUnitByID(id);
        return w ? &w->gameObject() : nullptr;
    }
    std::size_t countNamed(const std::string& name) { return gv::test::objectsNamed(map.scene(), name).size(); }
};

} // namespace

TEST_F(MessageHandling, DataFromServerFillsCardsSideAndHQPointsAndKeepsOneCardPerId) {
    ASSERT_TRUE(map.importer->loaded());
    auto hqA = map.serverAction->getHQbyCoord(3, 27);
    auto hqB = map.serverAction->getHQbyCoord(4, 4);
    ASSERT_TRUE(hqA && hqB);
    // Sections are parted by "|" and the records in a section end with ":". The third HQ record,
    // 99_99^7, has no expectation of its own; the check at the end that no error was logged covers
    // it.
    const std::string msg =
        "getDataFromServer<Card{1^100^Tiger^1^1001^36^^:2^80^Sherman^2^1002^50^^:}|PlayerSide{2}|HQ{3_27^500:4_4^30000:99_99^7}>";
    map.receive(msg);
    ASSERT_EQ(map.player->allUnits.size(), 2u);
    EXPECT_EQ(map.player->allUnits[1]->card_name, "Sherman");
    EXPECT_EQ(map.player->side, 2);
    EXPECT_EQ(hqA->currentOccupyPoint, 500);
    EXPECT_EQ(hqB->currentOccupyPoint, 30000);
    // Sent again (a reconnect asks again): one card per card_id, each taking the news, a new one
    // added behind.
    const auto tiger = map.player->allUnits[0];
    map.receive(msg);
    map.receive("getDataFromServer<Card{1^120^Tiger II^1^1001^30^^:3^90^Flak^1^1003^30^^:}>");
    // Id 1 was overwritten in place, id 2 stays although the last message does not name it, and id
    // 3 was added: 2 + 1 = 3. A reply therefore updates and adds cards but does not remove the
    // ones it omits.
    ASSERT_EQ(map.player->allUnits.size(), 3u);
    EXPECT_EQ(map.player->allUnits[0], tiger) << "the same record";
    EXPECT_EQ(tiger->card_name, "Tiger II");
    EXPECT_EQ(tiger->baseHP, 120);
    EXPECT_EQ(map.player->allUnits[2]->card_name, "Flak");
    EXPECT_EQ(map.player->allUnits[2]->index, 2);
    EXPECT_FALSE(log.hasError());
}

TEST_F(MessageHandling, UnitListMarksThePlayersUnitsPlacesObjectsAndStartsMovesAndCaptures) {
    map.receive("getDataFromServer<Card{7^100^Tiger^1^1001^36^^:}>");
    // The eighth field tells whether the unit is capturing and the last one is its path, whose
    // cells end with "_" because ":" already ends the unit's record. Unit 7 has the path 3,5 then
    // 4,5; unit 8 has none.
    map.receive("getUnitsInServer<7^100^90^3^5^36^Tiger^1^1^^^3,5_4,5_:8^60^60^4^4^72^Jeep^0^4^^^:>");
    EXPECT_EQ(map.deployEvents, 1);
    ASSERT_EQ(map.server->allUnitsInServer.size(), 2u);
    EXPECT_TRUE(map.serverUnit(7)->isPlayerUnit);
    EXPECT_FALSE(map.serverUnit(8)->isPlayerUnit);
    EXPECT_EQ(map.serverUnit(7)->card_no, "1001") << "the picture of the player's own card";

    GameObject* tiger = objectOf(7);
    GameObject* jeep = objectOf(8);
    ASSERT_TRUE(tiger && jeep);
    // A server pair a,b becomes the grid cell x = -b, y = -a, so the Tiger's 3^5 is cell (-5, -3).
    // Only the z of this position is compared below, because the Tiger is already walking; the
    // resting Jeep can be held to the x of its cell.
    const Vec3 expected = map.grid->getCellCenterWorld({-5, -3, 0}) + Vec3(0, 0, -1);
    EXPECT_NEAR(jeep->transform().position().x, map.grid->getCellCenterWorld({-4, -4, 0}).x, 1e-4f);
    auto* tigerObj = tiger->getComponent<WorldWapUnitObject>();
    EXPECT_TRUE(tigerObj->isWalking()) << "a unit with a path starts moving";
    EXPECT_NEAR(tiger->transform().position().z, expected.z, 1e-4f);
    EXPECT_TRUE(jeep->getComponent<SpriteRenderer>()->flipX) << "country 4 is mirrored";
    EXPECT_FALSE(tiger->getComponent<SpriteRenderer>()->flipX);
    EXPECT_TRUE(tiger->getComponent<SpriteRenderer>()->sprite != nullptr);
    EXPECT_FALSE(jeep->getComponent<WorldWapUnitObject>()->isWalking()) << "an empty path queues no move";
    auto* region = tiger->transform().find("AttackRegion")->gameObject().getComponent<Ellipse>();
    ASSERT_TRUE(region);
    // All parameters but the two half-axes are read back from the component itself, so the
    // comparison depends on 2 and 4 alone.
    EXPECT_EQ(region->positions, Ellipse::CreateEllipse(2, 4, region->h, region->k, region->theta, region->resolution))
        << "the attack region's outline, half-axes 2 and 4";

    map.receive("getUnitsInServer<>");
    EXPECT_EQ(map.deployEvents, 2) << "an empty list still raises the event";
    // Units missing from a list are not removed: the empty one leaves both records in place.
    EXPECT_EQ(map.server->allUnitsInServer.size(), 2u);
}

TEST_F(MessageHandling, UnitsWithoutAPictureShowTheirSidesCounter) {
    // The player (Allies) holds card 5, which names no picture; 1 is of an Axis nation, 4 of an
    // Allied one, 9 of a nation neither side lists.
    map.player->side = 2;
    map.receive("getDataFromServer<Card{5^10^Scout^9^^36^^:}>");
    // Units 9 and 5 are both of nation 9. Unit 9 has no card and gets the neutral counter, while
    // unit 5 matches the player's card and takes the counter of the player's side, 2. That side
    // therefore has to be set before the list arrives.
    map.receive("getUnitsInServer<1^1^1^1^1^36^a^0^1^^^:4^1^1^2^2^36^b^0^4^^^:9^1^1^3^3^36^c^0^9^^^:5^1^1^4^4^36^Scout^0^9^^^:>");
    const std::pair<int, std::string> cases[] = {{1, "worldmap/Textures/unknown_unit_axis"},
                                                 {4, "worldmap/Textures/unknown_unit_allies"},
                                                 {9, ""},
                                                 {5, "worldmap/Textures/unknown_unit_allies"}};
    for (const auto& [id, counter] : cases) {
        auto* unit = map.serverAction->getUnitByID(id);
        ASSERT_TRUE(unit) << id;
        EXPECT_EQ(unit->picture, counter) << id << ": \"\" is the template's neutral counter";
        // The sprite must be there even where the picture name is empty, as for unit 9.
        EXPECT_TRUE(unit->gameObject().getComponent<SpriteRenderer>()->sprite) << id;
    }
    EXPECT_FALSE(log.hasError()) << (log.errors().empty() ? "" : log.errors().front());
}

TEST_F(MessageHandling, CapturingUnitStartsItsCaptureTick) {
    map.player->side = 1; // the HQ is neutral: not yet the player's
    // Unit 9 stands at 4^4, the place of the HQ, and its eighth field is 1. No card was sent, so
    // the capture tick runs for a unit that is not marked as the player's.
    map.receive("getUnitsInServer<9^50^50^4^4^36^Scout^1^1^^^:>");
    GameObject* scout = objectOf(9);
    ASSERT_TRUE(scout);
    EXPECT_TRUE(scout->getComponent<WorldWapUnitObject>()->isCapturingTick());
    map.frames(5);
    EXPECT_LT(map.serverAction->getHQbyCoord(4, 4)->currentOccupyPoint, 30000) << "the HQ at (4, 4) counts down";
}

TEST_F(MessageHandling, WorldWarDataSetsCellsOwnersAndUpdateSpeed) {
    placeTwoUnits();
    auto hq = map.serverAction->getHQbyCoord(3, 27);
    // In 7_3_5_3_6 the current pair comes first and the next pair second: 3_5 gives (-5, -3) and
    // 3_6 gives (-6, -3). For the HQs, 2 sets the Allies, 1 the Axis, and 5 is no owner. The
    // weather and time sections and the record for 50_50 must merely pass without an error.
    map.receive("WorldWarData<unit{7_3_5_3_6:}|weather{sun}|time{12:00}|HQ{3_27^2:4_4^5:8_14^1:50_50^1}|UpdateSpeed{0.03}>");
    auto u = map.serverUnit(7);
    EXPECT_EQ(u->currentXPos, -5);
    EXPECT_EQ(u->currentYPos, -3);
    EXPECT_EQ(u->nextXPos, -6);
    EXPECT_EQ(u->nextYPos, -3);
    EXPECT_EQ(hq->occupied.load(), HQ::Side::ALLIES);
    EXPECT_EQ(map.serverAction->getHQbyCoord(4, 4)->occupied.load(), HQ::Side::NONE) << "side 5 leaves the owner";
    EXPECT_EQ(map.serverAction->getHQbyCoord(8, 14)->occupied.load(), HQ::Side::AXIS);
    EXPECT_FLOAT_EQ(map.server->updateSpeed, 0.03f);

    // Had the record been applied, 1_2 would have given x = -2; the -4 comes from the unit list.
    map.receive("WorldWarData<unit{8_1_2_1_3}>");
    EXPECT_EQ(map.serverUnit(8)->currentXPos, -4) << "a record without its final \":\" changes nothing";
    EXPECT_FALSE(log.hasError());
}

TEST_F(MessageHandling, UnitListsSentAgainKeepOneRecordAndOneObjectPerUnit) {
    const std::string list = "getUnitsInServer<7^100^90^3^5^36^Tiger^0^1^^^:8^60^60^4^4^72^Jeep^0^4^^^:>";
    map.receive(list);
    ASSERT_EQ(map.unitObjects().size(), 2u);
    // The record and the object are kept by pointer, so the checks after the repeats prove
    // identity and not just equal contents. A replaced record would leave the placed object
    // showing stale data.
    const auto jeep = map.serverUnit(8);
    WorldWapUnitObject* jeepObject = map.serverAction->getUnitByID(8);
    // The same list twice more, the second time with the jeep elsewhere and hurt.
    map.receive(list);
    map.receive("getUnitsInServer<7^100^90^3^5^36^Tiger^0^1^^^:8^60^41^6^4^72^Jeep^0^4^^^:>");
    EXPECT_EQ(map.deployEvents, 3);
    EXPECT_EQ(map.server->allUnitsInServer.size(), 2u);
    EXPECT_EQ(map.unitObjects().size(), 2u);
    EXPECT_EQ(map.serverUnit(8), jeep) << "the record the object shows took the news";
    EXPECT_EQ(jeep->currentHP, 41);
    EXPECT_EQ(map.serverAction->getUnitByID(8), jeepObject);
    const Vec3 there = map.grid->getCellCenterWorld({-4, -6, 0});
    EXPECT_NEAR(jeepObject->transform().position().x, there.x, 1e-4f) << "and stands where the server has it";
    EXPECT_NEAR(jeepObject->transform().position().y, there.y, 1e-4f);
    // A list that adds one unit places that one only; the same id twice in one reply is one unit.
    map.receive("getUnitsInServer<7^100^90^3^5^36^Tiger^0^1^^^:9^50^50^2^2^36^Scout^0^1^^^:9^50^45^2^2^36^Scout^0^1^^^:>");
    // Unit 8 is absent from this last list and still counts: 7, 8 and 9 make three. Of the two
    // entries for 9 the later one wins, which is why its HP is 45 and not 50.
    EXPECT_EQ(map.server->allUnitsInServer.size(), 3u);
    EXPECT_EQ(map.unitObjects().size(), 3u);
    EXPECT_EQ(map.serverUnit(9)->currentHP, 45);
    EXPECT_FALSE(log.hasError());
}

TEST_F(MessageHandling, MalformedWorldWarDataKeepsTheSectionsBeforeTheFault) {
    placeTwoUnits();
    // Sections and records are applied from left to right as they are read. The speed and
    // 7_9_9_9_9 take effect, 7_1 is too short and stops the message, and the HQ section behind it
    // is not reached. There is no rollback, unlike the replies over the unit limit, which are
    // refused whole.
    map.receive("WorldWarData<UpdateSpeed{0.05}|unit{7_9_9_9_9:7_1:}|HQ{3_27^1}>");
    EXPECT_FLOAT_EQ(map.server->updateSpeed, 0.05f);
    EXPECT_EQ(map.serverUnit(7)->currentXPos, -9) << "the record before the fault stays";
    EXPECT_EQ(map.serverAction->getHQbyCoord(3, 27)->occupied.load(), HQ::Side::NONE) << "nothing after the fault";
    EXPECT_TRUE(log.hasError("WorldWarData"));
}

TEST_F(MessageHandling, SideChoiceRaisesThePanelEvents) {
    // The text between the brackets plays no part: the prompt raises the panel event and leaves
    // the side at 0, not yet chosen.
    map.receive("newPlayerToServer<whatever>");
    EXPECT_EQ(map.showSideEvents, 1);
    EXPECT_EQ(map.player->side, 0);
    const std::pair<const char*, int> cases[] = {{"selectAxis<>", 1}, {"selectAllies<>", 2}};
    int hides = 0;
    for (const auto& [msg, side] : cases) {
        map.receive(msg);
        EXPECT_EQ(map.player->side, side) << msg;
        // Each choice raises exactly one hide event, so the expected count grows by one per round.
        EXPECT_EQ(map.hideSideEvents, ++hides) << msg;
    }
}

TEST_F(MessageHandling, MoveAndChangeUnitPathReplaceThePathAndStartTheWalk) {
    placeTwoUnits();
    auto* jeep = map.serverAction->getUnitByID(8);
    ASSERT_TRUE(jeep);
    for (const char* name : {"MoveUnit", "ChangeUnitPath"}) {
        // Points end with ":" here, not with "_" as in a unit list. The empty entry between 5,4
        // and 6,5 is skipped, so three cells remain, each swapped and negated: 6,5 becomes (-5,
        // -6).
        map.receive(std::string(name) + "<8|4,4:5,4::6,5:>");
        EXPECT_EQ(map.serverUnit(8)->pathPoint, (std::vector<Vec3i>{{-4, -4, 0}, {-4, -5, 0}, {-5, -6, 0}})) << name;
        EXPECT_TRUE(jeep->isWalking()) << name;
        // A new path is walked from its first point, also when the unit was already walking, as in
        // the second round.
        EXPECT_EQ(jeep->pathIndex, 0) << name;
    }
    const auto before = map.serverUnit(8)->pathPoint;
    // An empty order and an order for an unknown unit are both ignored without an error, and
    // neither touches another unit's path.
    map.receive("MoveUnit<>");
    map.receive("MoveUnit<99|1,1:>");
    EXPECT_EQ(map.serverUnit(8)->pathPoint, before);
    EXPECT_FALSE(log.hasError());
}

TEST_F(MessageHandling, AttackPlaysTheMuzzleFlashAndTheHitFollowsAfterAFifthOfASecond) {
    placeTwoUnits();
    ASSERT_TRUE(objectOf(7)->transform().find("cpos0")) << "the shooting point of the Tiger";
    // The message is handed in directly so that the test itself counts the frames: the first
    // assertions must fall before the delayed hit is due.
    ClientSocketHandler::receiveMessageFromServer("AttackUnit<7^8^30>");
    map.frames(2); // the message, then the attack and the hit that it queues
    EXPECT_EQ(countNamed("MuzzleFlash"), 1u);
    EXPECT_EQ(countNamed("hit_explosion"), 0u) << "the hit waits 0.2 s";
    // A frame is 0.02 s, so twelve more make 0.24 s and carry the clock past the 0.2 s delay.
    map.frames(12);
    EXPECT_EQ(countNamed("hit_explosion"), 1u);
    // The third field of the message, the damage, must appear as the text of an object in the
    // scene.
    bool shown = false;
    for (auto& o : map.scene().objects())
        if (o->name == "Text")
            if (auto* t = o->getComponent<Text>(); t && t->text == "30") shown = true;
    EXPECT_TRUE(shown);

    map.receive("AttackUnit<8^99^5>"); // no "cpos0" on the Jeep, no target object
    map.frames(15);
    // Both counts stay at one: the first attack's effects are still alive and the second attack
    // added none.
    EXPECT_EQ(countNamed("MuzzleFlash"), 1u);
    EXPECT_EQ(countNamed("hit_explosion"), 1u);
    EXPECT_FALSE(log.hasError());
}

// A map without a link whose units 7, 8 and 9 are placed, with the given effect limits.
std::unique_ptr<WorldMap> mapWithEffectLimits(const char* perUnit, const char* inAll) {
    // The limits are given as settings, as text, before the map is built. The map is returned by
    // pointer so that a test can destroy it before making the next one.
    WorldMapOptions o;
    o.withLink = false;
    o.settings = {{"worldmap.maxEffectsPerUnit", perUnit}, {"worldmap.maxEffects", inAll}};
    auto map = std::make_unique<WorldMap>(o);
    map->frames(2);
    map->receive("getDataFromServer<Card{7^100^Tiger^1^1001^36^10^10:}|PlayerSide{1}>");
    map->receive("getUnitsInServer<7^100^90^3^5^36^Tiger^0^1^10^10^:8^60^60^4^4^72^Jeep^0^4^^^:"
                 "9^60^60^6^6^72^Jeep^0^4^^^:>");
    return map;
}

TEST(MessageFlood, AttacksKeepABoundedNumberOfLiveEffectsPerUnitAndInAllTheOldestGoingFirst) {
    LogCapture log;
    // The lambdas capture this pointer by reference and so follow it from one map to the next. It
    // is null at first and dangles once a map is destroyed, so it must be set again before either
    // lambda is called.
    Scene* scene = nullptr;
    const auto live = [&](const char* name) { return gv::test::objectsNamed(*scene, name).size(); };
    const auto shown = [&](const std::string& text) {
        // An object marked for destruction can still be in the scene's list, so it is left out of
        // the search; otherwise the text of a removed popup could still be found.
        for (auto& obj : scene->objects())
            if (auto* t = obj->getComponent<Text>(); t && !obj->pendingDestroy() && t->text == text) return true;
        return false;
    };

    // Unit 7 shoots unit 8 five hundred times at once: a flash on 7, an explosion and a popup on 8
    // for each. Each unit keeps its newest six effects.
    auto perUnit = mapWithEffectLimits("6", "1000");
    scene = &perUnit->scene();
    for (int i = 1; i <= 500; ++i) ClientSocketHandler::receiveMessageFromServer("AttackUnit<7^8^" + std::to_string(i) + ">");
    // Fourteen frames are 0.28 s, long enough for the delayed hits. Unit 7 carries only flashes
    // and keeps six. Unit 8 gets two effects per hit, so its six are three explosions and three
    // popups, those of hits 498, 499 and 500.
    perUnit->frames(14);
    EXPECT_EQ(live("MuzzleFlash"), 6u);
    EXPECT_EQ(live("hit_explosion"), 3u);
    EXPECT_EQ(live("PopupText"), 3u);
    EXPECT_TRUE(shown("500")) << "the newest hit is shown";
    EXPECT_FALSE(shown("497")) << "the oldest went first";
    perUnit.reset(); // one world map at a time

    // Hits on two units: the map as a whole keeps its newest ten.
    auto inAll = mapWithEffectLimits("1000", "10");
    // With 1000 per unit, only the total of ten matters. All 400 flashes appear before the first
    // delayed hit and go first. Ten effects are five hits, and the order ends with 2198, 1199,
    // 2199, 1200, 2200, so 1197 is gone.
    scene = &inAll->scene();
    for (int i = 1; i <= 200; ++i) {
        ClientSocketHandler::receiveMessageFromServer("AttackUnit<7^9^" + std::to_string(1000 + i) + ">");
        ClientSocketHandler::receiveMessageFromServer("AttackUnit<7^8^" + std::to_string(2000 + i) + ">");
    }
    inAll->frames(14);
    EXPECT_EQ(live("MuzzleFlash") + live("hit_explosion") + live("PopupText"), 10u);
    EXPECT_EQ(live("MuzzleFlash"), 0u) << "the flashes were the oldest";
    EXPECT_TRUE(shown("2200"));
    EXPECT_TRUE(shown("1200"));
    EXPECT_FALSE(shown("1197"));
    EXPECT_FALSE(log.hasError()) << (log.errors().empty() ? "" : log.errors().front());
}

TEST_F(MessageHandling, UnknownMessagesAreIgnoredAndFaultsAreReported) {
    EXPECT_NO_THROW(ClientSocketHandler::receiveMessageFromServer("Hello<there>"));
    // Faults of form are thrown straight to the caller, before a frame runs. The unit list needs
    // its brackets, while an unknown message name is let through.
    EXPECT_THROW(ClientSocketHandler::receiveMessageFromServer("AttackUnit<1^x^2>"), GameError);
    EXPECT_THROW(ClientSocketHandler::receiveMessageFromServer("getUnitsInServer"), GameError);
    // Anything the failed messages had queued would run in these frames, so the zero below shows
    // that nothing was left behind.
    map.frames(3);
    EXPECT_EQ(map.deployEvents, 0) << "a failed unit list raises no event";
}

TEST_F(MessageHandling, AMissingPictureStopsThePlacingAtThatUnit) {
    // Card 2 names a picture that the image database lacks.
    map.receive("getDataFromServer<Card{1^10^a^1^1001^36^^:2^10^b^1^nope^36^^:3^10^c^1^1003^36^^:}>");
    map.receive("getUnitsInServer<1^10^10^1^1^36^a^0^1^^^:2^10^10^2^2^36^b^0^1^^^2,2_3,2_:3^10^10^3^3^36^c^0^1^^^:>");
    EXPECT_TRUE(log.hasError());
    EXPECT_TRUE(objectOf(1));
    // Units are placed in list order, and both the object and the move of unit 2 come before its
    // picture is looked up. The failure therefore leaves 2 in the scene and walking, and 3 is not
    // reached.
    ASSERT_TRUE(objectOf(2)) << "placed up to its picture";
    EXPECT_TRUE(objectOf(2)->getComponent<WorldWapUnitObject>()->isWalking()) << "its queued move still runs";
    EXPECT_FALSE(objectOf(3)) << "units after it are not placed";
}

TEST_F(MessageHandling, ANewUpdateSpeedAppliesToWalksStartedAfterIt) {
    // Both at speed 72 (100 ticks a cell); 1 walks from the start, 2 only after the new interval.
    map.receive("getUnitsInServer<1^10^10^4^4^72^a^0^1^^^4,4_5,4_:2^10^10^4^4^72^b^0^1^^^:>");
    auto* early = map.serverAction->getUnitByID(1);
    auto* late = map.serverAction->getUnitByID(2);
    ASSERT_TRUE(early && late);
    // A walk takes its tick interval when it starts, so the new speed leaves unit 1 at its old
    // pace. The order for unit 2 has to come after this message.
    map.receive("WorldWarData<UpdateSpeed{0.06}>");
    map.receive("MoveUnit<2|4,4:5,4:>");
    // Receiving the messages already lets time pass, so both counters are read here and only the
    // difference is judged: 0.6 / 0.015 = 40 ticks against 0.6 / 0.06 = 10. Both stay below the
    // 100 ticks of a cell. The tolerance of 1 allows for where a tick falls against the frames.
    const int earlyBefore = early->posStep, lateBefore = late->posStep;
    map.frames(30); // 0.6 s
    EXPECT_NEAR(early->posStep - earlyBefore, 40, 1) << "keeps ticking every 0.015 s";
    EXPECT_NEAR(late->posStep - lateBefore, 10, 1) << "ticks every 0.06 s";
}

TEST_F(MessageHandling, ASidePromptWithoutAValueStillShowsTheSidePanel) {
    // Unlike the unit list, this prompt is accepted without brackets. The event is raised only
    // once the frames run.
    EXPECT_NO_THROW(ClientSocketHandler::receiveMessageFromServer("newPlayerToServer"));
    map.frames(3);
    EXPECT_EQ(map.showSideEvents, 1);
    EXPECT_FALSE(log.hasError());
}

TEST_F(MessageHandling, AMoveOrderAfterTheUnitListEndsACaptureTheListReported) {
    // Two units reported as capturing the HQ they stand on: 9 without a path (as a server sends a
    // unit that rests), 10 with the one cell it stands on.
    struct Case {
        // The unit's id and its HQ's coordinates as the server writes them, neither swapped nor
        // negated.
        int id, c, r;
    };
    const Case cases[] = {{9, 4, 4}, {10, 8, 14}};
    map.player->side = 1; // both HQs are neutral
    map.receive("getUnitsInServer<9^50^50^4^4^36^Scout^1^1^^^:10^50^50^8^14^36^Scout^1^1^^^8,14_:>");
    // Both captures are confirmed before any order is sent; otherwise the later checks could pass
    // for a capture that never ran.
    for (const Case& c : cases) {
        auto* unit = map.serverAction->getUnitByID(c.id);
        ASSERT_TRUE(unit) << c.id;
        EXPECT_TRUE(unit->isCapturingTick()) << c.id << ": the reported capture runs";
        EXPECT_LT(map.serverAction->getHQbyCoord(c.c, c.r)->currentOccupyPoint.load(), 30000) << c.id;
    }
    // The server sends both away.
    map.receive("MoveUnit<9|4,4:5,4:>");
    map.receive("MoveUnit<10|8,14:9,14:>");
    for (const Case& c : cases) {
        auto* unit = map.serverAction->getUnitByID(c.id);
        EXPECT_TRUE(unit->isWalking()) << c.id;
        EXPECT_FALSE(unit->isCapturingTick()) << c.id << ": the move order ends the capture";
        auto hq = map.serverAction->getHQbyCoord(c.c, c.r);
        // The points are read after the order has taken effect, since the capture had already
        // lowered them. Ten further frames, 0.2 s, must not change the value.
        const int points = hq->currentOccupyPoint.load();
        map.frames(10);
        EXPECT_EQ(hq->currentOccupyPoint.load(), points) << c.id << ": the HQ is counted down no further";
    }
    EXPECT_FALSE(log.hasError());
}

TEST_F(MessageHandling, MessagesThatWouldPassTheUnitLimitAreRefusedWhole) {
    map.serverAction->maxUnits = 4;
    const std::string two = "getUnitsInServer<1^10^10^1^1^36^a^0^1^^^:2^10^10^2^2^36^b^0^1^^^:>";
    map.receive(two);
    map.receive(two); // the same units again count once
    ASSERT_EQ(map.unitObjects().size(), 2u);
    ASSERT_FALSE(log.hasError());
    // Three more would make five.
    map.receive("getUnitsInServer<1^10^10^1^1^36^a^0^1^^^:3^10^10^3^3^36^c^0^1^^^:4^1^1^4^4^36^d^0^1^^^:5^1^1^5^5^36^e^0^1^^^:>");
    // The limit counts ids not yet known: 2 held plus 3 new ones is 5, over 4. The check comes
    // before anything is applied, so units 3 and 4, which would have fitted, are left out too and
    // no event is raised.
    EXPECT_TRUE(log.hasError("getUnitsInServer refused"));
    EXPECT_EQ(map.server->allUnitsInServer.size(), 2u) << "nothing of it applied";
    EXPECT_EQ(map.unitObjects().size(), 2u);
    EXPECT_EQ(map.deployEvents, 2);

    // Without this the error of the refused unit list would still be in the log and fail the next
    // check.
    log.clear();
    // Cards are counted apart from units: three cards pass although two units are already held.
    // Two more would make five, so the following reply is refused.
    map.receive("getDataFromServer<Card{1^1^a^1^n^36^^:2^1^b^1^n^36^^:3^1^c^1^n^36^^:}|PlayerSide{2}>");
    EXPECT_FALSE(log.hasError());
    map.receive("getDataFromServer<Card{4^1^d^1^n^36^^:5^1^e^1^n^36^^:}|PlayerSide{1}>");
    EXPECT_TRUE(log.hasError("getDataFromServer refused"));
    EXPECT_EQ(map.player->allUnits.size(), 3u);
    EXPECT_EQ(map.player->side, 2) << "not even the side of a refused reply";
}

TEST_F(MessageHandling, APathOfTheMostPointsWalksAndOneMoreIsRefused) {
    placeTwoUnits();
    // Builds n different points in one line, each with its closing ":"; path(2) is "4,4:4,5:".
    auto path = [](int n) {
        std::string p;
        for (int i = 0; i < n; ++i) p += "4," + std::to_string(4 + i) + ":";
        return p;
    };
    // Taken from the default limits, so the test follows the limit if it is changed.
    const int most = static_cast<int>(MessageLimits{}.maxPathPoints);
    map.receive("MoveUnit<8|" + path(most) + ">");
    EXPECT_FALSE(log.hasError()) << (log.errors().empty() ? "" : log.errors().front());
    ASSERT_EQ(map.serverUnit(8)->pathPoint.size(), static_cast<std::size_t>(most));
    auto* jeep = map.serverAction->getUnitByID(8);
    EXPECT_TRUE(jeep->isWalking());
    ASSERT_TRUE(jeep->movingPath);
    EXPECT_EQ(jeep->movingPath->positions.size(), static_cast<std::size_t>(most)) << "the whole path is drawn";

    map.receive("MoveUnit<8|" + path(most + 1) + ">");
    EXPECT_TRUE(log.hasError("MoveUnit refused: a path of more than"));
    // An order that is too long is neither cut to the limit nor partly applied.
    EXPECT_EQ(map.serverUnit(8)->pathPoint.size(), static_cast<std::size_t>(most)) << "the old path stays";
}
