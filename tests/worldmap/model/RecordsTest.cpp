// The world map's records, the periodic tick and the event asset.
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "worldmap/model/EventUpdate.hpp"
#include "worldmap/model/GameEvent.hpp"
#include "worldmap/model/Server.hpp"
#include "worldmap/model/Unit.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace gv;

namespace {
// Builds a record with just the id and the name set; the other fields keep their defaults. It
// returns a shared pointer because unit lists and the server's unit list hold their units that
// way.
std::shared_ptr<Unit> unit(int id, std::string name = {}) {
    auto u = std::make_shared<Unit>();
    u->card_id = id;
    u->card_name = std::move(name);
    return u;
}
} // namespace

TEST(UnitRecord, ANewUnitIsEmpty) {
    const Unit u;
    EXPECT_EQ(u.card_id, 0);
    EXPECT_EQ(u.speed, 0);
    EXPECT_TRUE(u.card_no.empty());
    EXPECT_TRUE(u.skills.empty());
    EXPECT_TRUE(u.pathPoint.empty());
    EXPECT_FALSE(u.isCapturing || u.isPlayerUnit);
    const Skill s;
    EXPECT_TRUE(s.name.empty());
    EXPECT_EQ(s.weapon_region + s.weapon_exp_region + s.attackInterval, 0);
}

TEST(UnitRecord, EqualityAndHashUseTheCardIdAlone) {
    auto card = unit(7, "Tiger");
    card->card_no = "1001";
    auto record = unit(7, "other");
    record->currentHP = 3;
    // The two records differ in name, number and HP and share only the id 7, which is enough; the
    // same name under id 8 is not.
    EXPECT_TRUE(card->Equals(*record));
    EXPECT_FALSE(card->Equals(*unit(8, "Tiger")));
    EXPECT_EQ(record->GetHashCode(), 7);
    // The set holds a copy of the card and is asked for the record. The lookup succeeds only if
    // hash and equality both go by the id: a hash over the name would look in the wrong bucket.
    std::unordered_set<Unit> set{*card};
    EXPECT_EQ(set.count(*record), 1u);

    UnitList list{unit(1), card};
    EXPECT_TRUE(containsUnit(list, *record)) << "holds the one as soon as it holds the other";
    // The list holds the card, not the record, so removal has to match by value rather than by
    // pointer. Unit 1 stays behind, which is why the second removal finds nothing and returns
    // false.
    EXPECT_TRUE(removeUnit(list, *record));
    EXPECT_FALSE(containsUnit(list, *card));
    EXPECT_FALSE(removeUnit(list, *card));
}

TEST(UnitRecord, RealPositionIsTheCellInServerCoordinates) {
    Unit u;
    u.currentXPos = -5;
    u.currentYPos = -3;
    // The axes swap and change sign: x -5 and y -3 become (-y, -x) = (3, 5).
    EXPECT_EQ(u.getRealPosition(), Vec2i(3, 5));
    u.setPathPoint({{1, 2, 0}});
    EXPECT_EQ(u.pathPoint.size(), 1u);
    u.setIsPlayerUnit(true);
    EXPECT_TRUE(u.getIsPlayerUnit());
}

TEST(ServerRecord, GetUnitByIdReturnsTheFirstOfSharedIds) {
    Server s;
    s.allUnitsInServer = {unit(4, "a"), unit(5, "first"), unit(5, "second")};
    ASSERT_TRUE(s.getUnitByID(5));
    EXPECT_EQ(s.getUnitByID(5)->card_name, "first");
    EXPECT_FALSE(s.getUnitByID(6));
    EXPECT_FLOAT_EQ(s.updateSpeed, 0.015f);
}

TEST(GameEventAsset, RaiseCallsListenersFromTheLastRegisteredToTheFirst) {
    Engine engine;
    engine.setSceneList({{"events", [](Scene&) {}}});
    engine.loadScene(0);
    // The asset is stored by name and shared by whoever asks for it, so its listener list has to
    // be empty again when the test ends.
    auto event = GameEvent::asset("test.raiseOrder");
    EXPECT_EQ(event, GameEvent::asset("test.raiseOrder")) << "one stored asset per name";
    std::vector<std::string> calls;
    std::vector<GameEventListener*> listeners;
    for (const char* name : {"A", "B", "C"}) {
        GameObject& o = engine.scene()->createObject(name);
        // Adding the component to an active object would enable it before its event is set. Kept
        // inactive, it registers only once the event and the response are in place.
        o.setActive(false);
        auto& l = o.addComponent<GameEventListener>();
        l.gameEvent = event;
        l.Response.add([&calls, name] { calls.push_back(name); });
        o.setActive(true); // registers when enabled
        listeners.push_back(&l);
    }
    event->Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"C", "B", "A"}));
    listeners[1]->gameObject().setActive(false); // unregisters when disabled
    calls.clear();
    event->Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"C", "A"}));
    // B is already inactive; this takes out A and C, so the shared asset keeps no pointer to a
    // listener of this engine.
    for (auto* l : listeners) l->gameObject().setActive(false);
    EXPECT_TRUE(event->listeners.empty());
}

namespace {
// Two scenes, each with a Server and a tick; the tick's object is a root of its own.
struct TickScenes : ::testing::Test {
    TickScenes() {
        // Returns a scene builder for one interval. Each load of a scene appends its tick to the
        // list, even a tick that later removes itself, so an entry can outlive its component.
        auto build = [this](float speed) {
            return [this, speed](Scene& s) {
                s.createObject("Server").addComponent<Server>().updateSpeed = speed;
                ticks.push_back(&s.createObject("EventUpdate").addComponent<EventUpdate>());
            };
        };
        engine.setSceneList({{"first", build(0.1f)}, {"second", build(0.02f)}});
        engine.clock().setFixedFrameDuration(Clock::kFixedStep);
        engine.loadScene(0);
    }
    // The callback list is static and outlives the engine, while its callbacks capture locals of a
    // test by reference. It must be emptied before another test runs a tick.
    ~TickScenes() override { EventUpdate::OnUpdate.clear(); }
    Engine engine;
    std::vector<EventUpdate*> ticks;
};
} // namespace

TEST_F(TickScenes, TheTickCallsItsCallbacksInOrderAtTheIntervalReadAtItsStart) {
    ASSERT_EQ(EventUpdate::instance(), ticks[0]);
    std::vector<int> calls;
    int a = 0, b = 0;
    EventUpdate::addOnUpdate(&a, [&] { calls.push_back(1); });
    EventUpdate::addOnUpdate(&b, [&] {
        calls.push_back(2);
        EventUpdate::removeOnUpdate(&b); // leaves during its own call
    });
    // The key &a is taken, so the first callback stays and 99 never shows up in the calls.
    EventUpdate::addOnUpdate(&a, [&] { calls.push_back(99); }); // one entry per key
    engine.runFrames(2); // started in the first frame, first call without delay
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    calls.clear();
    engine.scene()->find("Server")->getComponent<Server>()->updateSpeed = 0.02f; // too late for this tick
    engine.runFrames(10); // 0.2 s at the interval 0.1 s
    // 0.2 s at 0.1 s makes two calls; the new interval of 0.02 s would have made about ten. The
    // second callback is gone since its own first call.
    EXPECT_EQ(calls, (std::vector<int>{1, 1}));
}

TEST_F(TickScenes, ASecondTickInALaterSceneRemovesItselfAndTheFirstGoesOn) {
    int a = 0;
    int calls = 0;
    EventUpdate::addOnUpdate(&a, [&] { ++calls; });
    // The first tick has to start, and so read its interval of 0.1 s, before the second scene
    // brings in a Server with 0.02 s.
    engine.frame();
    engine.loadScene(1);
    engine.runFrames(2);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(EventUpdate::instance(), ticks[0]) << "the first tick survived the scene change";
    GameObject* second = engine.scene()->find("EventUpdate");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->getComponent<EventUpdate>()) << "the second removed itself";
    calls = 0;
    engine.runFrames(10); // the first tick keeps its interval of 0.1 s
    EXPECT_EQ(calls, 2);
}
