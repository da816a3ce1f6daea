// Map unit objects: step counts, the walk tick by tick, the path line, attack and hit effects and
// the capture tick.
#include "support/SceneObjects.hpp"
#include "worldmap/map/MapHarness.hpp"
#include "worldmap/model/EventUpdate.hpp"
#include "worldmap/units/WorldWapUnitObject.hpp"

namespace gv::test {
namespace {

std::shared_ptr<Unit> unitWith(float speed, std::vector<Vec3i> path = {}) {
    auto u = std::make_shared<Unit>();
    u->card_id = 12;
    u->speed = speed;
    u->pathPoint = std::move(path);
    return u;
}

TEST(MapUnit, StepCountFollowsTheSpeed) {
    WorldWapUnitObject o;
    const std::pair<float, int> cases[] = {{36, 200}, {50, 144}, {72, 100}, {10, 720},
                                                {7, 1028}, {11, 654}, {13, 553}, // truncated, not rounded
                                                {7200, 1}, {0, 0}, {-5, 0}};
    for (auto [speed, steps] : cases) {
        o.setUnit(unitWith(speed));
        EXPECT_EQ(o.movingStep, steps) << speed;
        EXPECT_EQ(o.calMovingStep(), steps) << speed;
    }
}

class MapUnitOnMap : public ::testing::Test {
protected:
    // 4 x 4 cells: plains (flex 1) everywhere except the map-file position (3, 3): flex 0; and a
    // city at (2, 0).
    InlineMap m{tmx(4, 4, "1,1,3,1,\n1,1,1,1,\n1,1,1,1,\n1,1,1,7"), sampleTileSet()};

    WorldWapUnitObject& spawn(std::shared_ptr<Unit> u) {
        GameObject& obj = instantiate("worldMap_unit", {0, 0, -1}, Quat(1, 0, 0, 0));
        auto* w = obj.getComponent<WorldWapUnitObject>();
        w->setUnit(std::move(u));
        return *w;
    }
    /// Ticks until the walk leaves its first cell; the number of ticks taken.
    static int ticksForFirstStep(WorldWapUnitObject& w) {
        int ticks = 0;
        while (w.pathIndex == 0 && ticks < 10000) {
            w.updatePosition();
            ++ticks;
        }
        return ticks;
    }
};

TEST_F(MapUnitOnMap, StraightAndDiagonalStepsTakeTheirTickCounts) {
    struct Case {
        Vec3i to;
        int ticks;
    };
    for (Case c : {Case{{0, -1, 0}, 201}, Case{{-1, -1, 0}, 283}, Case{{-3, -3, 0}, 1}}) {
        Vec3i from = c.to == Vec3i{-3, -3, 0} ? Vec3i{-3, -2, 0} : Vec3i{0, 0, 0};
        WorldWapUnitObject& w = spawn(unitWith(36, {from, c.to}));
        EXPECT_EQ(ticksForFirstStep(w), c.ticks) << c.to.x << "," << c.to.y;
        EXPECT_EQ(w.unit->currentPathIndex, 1);
        EXPECT_EQ(w.posStep, 0);
        EXPECT_EQ(w.t, 0);
    }
}

TEST_F(MapUnitOnMap, WalkMovesBetweenCellCentresAndDrawsTheRestOfThePath) {
    const std::vector<Vec3i> path = {{0, 0, 0}, {0, -1, 0}, {-1, -1, 0}};
    WorldWapUnitObject& w = spawn(unitWith(7200, path)); // one tick per straight step
    ASSERT_TRUE(w.movingPath);
    w.updatePath();
    ASSERT_EQ(w.movingPath->positions.size(), 3u);
    Vec3 c1 = m.grid->getCellCenterWorld(path[1]);
    EXPECT_EQ(w.movingPath->positions[1], Vec3(c1.x, c1.y, -1));

    w.startMoving();
    EXPECT_TRUE(w.isWalking());
    m.engine.runFrames(12);
    EXPECT_FALSE(w.isWalking());
    Vec3 end = m.grid->getCellCenterWorld(path[2]);
    EXPECT_EQ(w.transform().position(), Vec3(end.x, end.y, -1)); // the last step's tick ends on its cell
    EXPECT_EQ(w.unit->currentPathIndex, 2);
    w.unit->currentPathIndex = 3;
    w.updatePath();
    EXPECT_FALSE(w.movingPath->gameObject().activeSelf());
    EXPECT_TRUE(w.movingPath->positions.empty());
}

TEST_F(MapUnitOnMap, OneCellPathStopsAtOnceAndCapturesWhenAskedTo) {
    WorldWapUnitObject& w = spawn(unitWith(36, {{0, -2, 0}}));
    w.isOccupyDestination = true;
    w.updatePosition();
    EXPECT_FALSE(w.isWalking());
    EXPECT_TRUE(w.isCapturingTick());
    // The capture tick finds the HQ under the unit's cell (the server's coordinates (2, 0)).
    w.unit->currentXPos = 0;
    w.unit->currentYPos = -2;
    w.updateOccupationTime();
    ASSERT_TRUE(w.capturingHQ);
    EXPECT_EQ(w.capturingHQ->location, Vec2i(2, 0));
    EXPECT_EQ(w.capturingHQ->currentOccupyPoint.load(), 29999);
    // A new move forgets the HQ and stops the capture tick.
    w.startMoving();
    EXPECT_FALSE(w.capturingHQ);
    EXPECT_FALSE(w.isCapturingTick());
    w.capturingHQ = nullptr;
    m.importer->getHQbyCoord(2, 0)->cancelCapturing();
}

TEST_F(MapUnitOnMap, CaptureTickOnAnHQOfTheOwnSideRunsOnceAndStops) {
    WorldWapUnitObject& w = spawn(unitWith(36));
    w.unit->currentYPos = -2; // the server's (2, 0)
    m.player->side = 1;
    auto hq = m.importer->getHQbyCoord(2, 0);
    hq->occupied = HQ::Side::AXIS;
    w.startCapturing();
    m.engine.runFrames(5);
    EXPECT_FALSE(w.isCapturingTick());
    EXPECT_EQ(hq->currentOccupyPoint.load(), 29999);
    hq->cancelCapturing();
}

TEST_F(MapUnitOnMap, CaptureTickTakesTheLastPointAndStops) {
    WorldWapUnitObject& w = spawn(unitWith(36));
    w.unit->currentYPos = -2; // the server's (2, 0)
    m.player->side = 1;
    auto hq = m.importer->getHQbyCoord(2, 0);
    hq->occupied = HQ::Side::NONE;
    hq->currentOccupyPoint = 1;
    w.startCapturing();
    m.engine.runFrames(5);
    // The tick that takes the last point is the last one: the HQ's count starts over and stays.
    EXPECT_FALSE(w.isCapturingTick());
    EXPECT_EQ(hq->currentOccupyPoint.load(), HQ::FULL_OCCUPY_POINT);
    hq->cancelCapturing();
}

TEST_F(MapUnitOnMap, AttackNeedsAShootingPointAndHitShowsTheResult) {
    WorldWapUnitObject& w = spawn(unitWith(36));
    auto count = [&](const std::string& name) { return static_cast<int>(gv::test::objectsNamed(m.scene(), name).size()); };
    w.startAttack();
    EXPECT_EQ(count("MuzzleFlash"), 0);
    GameObject& muzzle = m.scene().createObject("cpos0", &w.transform());
    muzzle.transform().setLocalPosition({0.3f, 0.1f, 0});
    w.startAttack();
    ASSERT_EQ(count("MuzzleFlash"), 1);
    GameObject* flash = nullptr;
    for (auto& o : m.scene().objects())
        if (o->name == "MuzzleFlash") flash = o.get();
    EXPECT_EQ(flash->transform().position(), muzzle.transform().position());
    EXPECT_NEAR(flash->transform().localScale().x, 0.1f, 1e-6);

    for (int result : {0, -5, 35}) {
        w.startHit(result);
        GameObject* popup = nullptr;
        for (auto& o : m.scene().objects())
            if (o->name == "PopupText" && !o->pendingDestroy()) popup = o.get();
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->transform().parent(), &m.scene().findAny("Canvas")->transform());
        EXPECT_EQ(popup->transform().find("Text")->gameObject().getComponent<Text>()->text, std::to_string(result));
        const Vec3 p = popup->transform().position();
        EXPECT_LE(std::abs(p.x - w.transform().position().x), 0.2f + 1e-5f);
        EXPECT_EQ(p.z, 0);
        popup->name = "PopupText_seen";
    }
    EXPECT_EQ(count("hit_explosion"), 3);
    // The effects remove themselves.
    m.engine.runFrames(120);
    EXPECT_EQ(count("hit_explosion") + count("MuzzleFlash") + count("PopupText_seen"), 0);
}

} // namespace
} // namespace gv::test

namespace gv::test {
namespace {

TEST(MapUnitWalk, AVerySlowUnitOnRoughTerrainAdvancesBySmallPositiveSteps) {
    // Two cells of flex 2; speeds whose step count times 2 passes the 32-bit range.
    InlineMap m{tmx(2, 1, "2,2"), sampleTileSet()};
    for (float speed : {1e-9f, 5e-6f}) {
        GameObject& obj = instantiate("worldMap_unit", {0, 0, -1}, Quat(1, 0, 0, 0));
        auto* w = obj.getComponent<WorldWapUnitObject>();
        w->setUnit(unitWith(speed, {{0, 0, 0}, {0, -1, 0}}));
        ASSERT_GT(static_cast<double>(w->movingStep) * 2, 2147483647.0) << speed;
        for (int i = 0; i < 3; ++i) w->updatePosition();
        EXPECT_GT(w->t, 0) << speed;
        EXPECT_LT(w->t, 1e-6f) << speed;
        EXPECT_EQ(w->pathIndex, 0) << speed << ": the step is far from done";
        EXPECT_EQ(w->posStep, 3) << speed;
    }
}

TEST(MapUnitWalk, ATileWithANegativeMovementFactorIsWalkedLikeZeroAndReportedOnce) {
    // Tile 1 (gid 2): flex_lv -1. The walk over two such cells ends, and says so once.
    InlineMap m{tmx(3, 1, "1,2,2"), tsx({prop("flex_lv", "1"), prop("flex_lv", "-1")})};
    GameObject& obj = instantiate("worldMap_unit", {0, 0, -1}, Quat(1, 0, 0, 0));
    auto* w = obj.getComponent<WorldWapUnitObject>();
    w->setUnit(unitWith(36, {{0, 0, 0}, {0, -1, 0}, {0, -2, 0}}));
    w->startMoving();
    m.engine.runFrames(10);
    EXPECT_FALSE(w->isWalking());
    EXPECT_EQ(w->pathIndex, 2);
    int reports = 0;
    for (const std::string& e : m.log.errors()) reports += e.find("flex_lv -1") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

// A unit capturing the first HQ of the shipped map, started as the server's unit list starts a unit
// that it reports as capturing (the dispatcher runs the capture start before the move start): the
// move start and the arrival at the end of its path keep the capture going.
struct CaptureOnShippedMap {
    RealMap w;
    std::shared_ptr<HQ> hq;
    std::shared_ptr<Unit> u;
    WorldWapUnitObject* uo = nullptr;

    explicit CaptureOnShippedMap(double frameTime, float updateSpeed = 0.015f) {
        w.engine.clock().setFixedFrameDuration(frameTime);
        w.server().updateSpeed = updateSpeed; // the unit's ticks; the periodic check keeps its 0.015 s
        hq = w.importer().hqList->front();
        const Vec3i cell = TMXImporter::realToMapCoordinate(hq->location);
        w.player().side = 1;
        GameObject& obj = instantiate("worldMap_unit", w.grid().getCellCenterWorld(cell), Quat(1, 0, 0, 0));
        uo = obj.getComponent<WorldWapUnitObject>();
        u = RealMap::card(101, "1001", "Panzer IV");
        u->currentXPos = cell.x;
        u->currentYPos = cell.y;
        u->pathPoint = {cell};
        u->isCapturing = true;
        uo->setUnit(u);
        uo->startCapturing();
        uo->startMoving();
    }
    /// Runs frames until `seconds` of game time have passed.
    void run(double seconds) {
        const double until = w.engine.clock().time() + seconds - 1e-9;
        for (int n = 0; w.engine.clock().time() < until && n < 100000; ++n) w.engine.frame();
    }
};

TEST(MapUnitInScene, CapturingUnitCountsTheHQDownOnTheShippedMap) {
    for (double frameTime : {0.02, 1.0 / 60}) {
        SCOPED_TRACE(frameTime);
        CaptureOnShippedMap c(frameTime);
        c.run(0.6);
        EXPECT_TRUE(c.hq->isBeingCapturing) << c.w.log.errors().size();
        EXPECT_LT(c.hq->currentOccupyPoint.load(), 30000);
        ASSERT_TRUE(c.hq->text);
        const Transform* label = c.hq->text->transform().find("Label");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->gameObject().getComponent<TextMesh>()->text, HQ::timerText(c.hq->currentOccupyPoint));
        EXPECT_TRUE(label->gameObject().activeInHierarchy());
        // The unit leaves: the next periodic ticks see no progress and give the capture up.
        c.u->isCapturing = false;
        c.uo->startMoving();
        c.run(0.1);
        EXPECT_FALSE(c.hq->isBeingCapturing);
        EXPECT_EQ(c.hq->currentOccupyPoint.load(), 30000);
    }
}

TEST(MapUnitInScene, CaptureCountsDownAlikeAtAnyFrameRate) {
    // One capture tick and one periodic tick every 0.015 s: frames longer than that run several of
    // each, which must still alternate as they would at one tick per frame.
    constexpr double kSeconds = 1.5;
    const int expected = 30000 - static_cast<int>(kSeconds * 100); // the points are hundredths of a second
    for (double frameTime : {1.0 / 120, 1.0 / 60, 1.0 / 30, 0.05}) {
        SCOPED_TRACE(frameTime);
        CaptureOnShippedMap c(frameTime);
        c.run(kSeconds);
        EXPECT_TRUE(c.hq->isBeingCapturing);
        EXPECT_NEAR(c.hq->currentOccupyPoint.load(), expected, 1);
    }
}

TEST(MapUnitInScene, ACaptureTakesItsPointsTimeAtAnyUpdateSpeed) {
    // 500 points are 5 s. The unit's capture ticks run at the server's update speed, the periodic
    // check at its own 0.015 s: a check that runs between two slower ticks is no stall.
    for (const float speed : {0.015f, 0.03f, 0.1f}) {
        SCOPED_TRACE(speed);
        CaptureOnShippedMap c(0.02, speed);
        c.hq->currentOccupyPoint = 500;
        const double start = c.w.engine.clock().time();
        int most = 0;
        for (int n = 0; c.uo->isCapturingTick() && n < 2000; ++n) {
            c.w.engine.frame();
            if (c.uo->isCapturingTick()) most = std::max(most, c.hq->currentOccupyPoint.load());
        }
        ASSERT_FALSE(c.uo->isCapturingTick()) << "the capture never completed";
        EXPECT_LE(most, 500) << "the capture was given up and started over";
        EXPECT_NEAR(c.w.engine.clock().time() - start, 5.0, speed + 0.02);
        EXPECT_FALSE(c.hq->isBeingCapturing);
        EXPECT_EQ(c.hq->currentOccupyPoint.load(), HQ::FULL_OCCUPY_POINT);
    }
}

} // namespace
} // namespace gv::test
