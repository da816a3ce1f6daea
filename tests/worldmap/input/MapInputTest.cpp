// Map input and camera on the shipped world map scene: taps pick cells (clamped into the map) and
// tell the host, drags pan, pinches zoom within limits, HQ taps open the deploy or occupy controls,
// and the deploy and move flows send their requests to a scripted server.
#include "worldmap/bridge/WW_AndroidCommunicator.hpp"
#include "worldmap/input/MapPointChecker.hpp"
#include "worldmap/input/PlayerAction.hpp"
#include "worldmap/map/MapHarness.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"
#include "worldmap/net/ScriptedServer.hpp"
#include "worldmap/net/SocketConnection.hpp"
#include "worldmap/ui/CanvasControl.hpp"
#include "worldmap/units/WorldWapUnitObject.hpp"

namespace gv::test {
namespace {

using gv::test::ScriptedServer;

/// Puts the camera (and its follow target) over a grid cell.
void lookAt(RealMap& w, const Vec3i& cell) {
    const Vec3 c = w.grid().getCellCenterWorld(cell);
    auto& pa = w.behaviour<PlayerAction>("PlayerAction");
    pa.cameraFollowPosition = {c.x, c.y, 0};
    w.camera().transform().setPosition({c.x, c.y, w.camera().transform().position().z});
    w.frames(1);
}

TEST(MapInput, TapPicksTheCellMarksItAndTellsTheHost) {
    RealMap w;
    EXPECT_FALSE(w.require("Arrow").activeSelf());
    w.tapCell({-3, -7, 0});
    ASSERT_EQ(w.picks(), std::vector<std::string>{"CurrentPickingLocation:(-3, -7, 0)"});
    EXPECT_EQ(w.behaviour<MapPointChecker>("Map").getPickingLocation(), Vec3i(-3, -7, 0));
    EXPECT_TRUE(w.require("Arrow").activeSelf());
    const Vec3 arrow = w.require("Arrow").transform().position();
    const Vec3 centre = w.grid().getCellCenterWorld({-3, -7, 0});
    EXPECT_NEAR(arrow.x, centre.x, 1e-4);
    EXPECT_NEAR(arrow.y, centre.y, 1e-4);
    // A tap on a panel is not a pick.
    w.tap({640, 700}); // the top bar
    EXPECT_EQ(w.picks().size(), 1u);
}

TEST(MapInput, PickedCellsAreClampedIntoTheMap) {
    RealMap w;
    const auto& checker = w.behaviour<MapPointChecker>("Map");
    struct Case {
        Vec3i in, out;
    };
    // The sample layer is 48 wide and 32 high: x into [-31, 0], y into [-47, 0].
    for (Case c : {Case{{3, 4, 0}, {0, 0, 0}}, Case{{-31, -47, 0}, {-31, -47, 0}}, Case{{-32, -48, 0}, {-31, -47, 0}},
                   Case{{-100, 5, 0}, {-31, 0, 0}}, Case{{-5, -60, 0}, {-5, -47, 0}}})
        EXPECT_EQ(checker.clampToMap(c.in), c.out) << c.in.x << "," << c.in.y;
    // Through the screen: a tap beside the map's left edge marks the edge cell.
    lookAt(w, {0, 12, 0});
    w.tap({640, 360});
    ASSERT_EQ(w.picks().size(), 1u);
    EXPECT_EQ(w.picks()[0], "CurrentPickingLocation:(0, 0, 0)");
}

TEST(MapInput, DragPansWithoutPickingAndTinyMovesDoNotPan) {
    RealMap w;
    auto& pa = w.behaviour<PlayerAction>("PlayerAction");
    const Vec3 before = pa.cameraFollowPosition;
    Vec2 p{600, 300};
    w.down(p);
    for (int i = 0; i < 10; ++i) w.move(p += Vec2(12, 0));
    EXPECT_TRUE(PlayerAction::isMoving);
    w.up(p);
    w.frames(1);
    EXPECT_FALSE(PlayerAction::isMoving);
    EXPECT_TRUE(w.picks().empty());
    // Each move: 12 px * 0.1 * 2 * 0.02 s.
    EXPECT_NEAR(pa.cameraFollowPosition.x, before.x - 10 * 12 * 0.1f * 2 * 0.02f, 1e-4);
    EXPECT_EQ(pa.cameraFollowPosition.y, before.y);
    w.frames(200);
    EXPECT_NEAR(w.camera().transform().position().x, pa.cameraFollowPosition.x, 1e-3);

    const Vec3 rest = pa.cameraFollowPosition;
    w.down(p);
    for (int i = 0; i < 5; ++i) w.move(p += Vec2(1, 0));
    EXPECT_FALSE(PlayerAction::isMoving);
    w.up(p);
    w.frames(1);
    EXPECT_EQ(pa.cameraFollowPosition, rest);
    EXPECT_EQ(w.picks().size(), 1u); // a touch that never panned ends as a pick
}

TEST(MapInput, PinchZoomStaysWithinItsLimits) {
    RealMap w;
    auto& pa = w.behaviour<PlayerAction>("PlayerAction");
    EXPECT_EQ(pa.cameraFollowZoom, 5);
    EXPECT_EQ(pa.cameraH, 10);
    EXPECT_EQ(pa.cameraFollowPosition, Vec3(0, -5, 0));
    Vec2 a{500, 300}, b{700, 300};
    w.down(a, 0);
    w.down(b, 1);
    for (int i = 0; i < 20; ++i) w.move(b += Vec2(3, 0), 1); // apart: zoom in, already at the limit
    EXPECT_EQ(pa.cameraFollowZoom, 5);
    w.up(b, 1);
    w.up(a, 0);
    b = {700, 300};
    w.down(a, 0);
    w.down(b, 1);
    w.move(b += Vec2(-2, 0), 1);
    EXPECT_NEAR(pa.cameraFollowZoom, 5 * 1.025f, 1e-5);
    for (int i = 0; i < 80; ++i) w.move(b += Vec2(-1, 0), 1); // together: zoom out until 20
    EXPECT_EQ(pa.cameraFollowZoom, 20);
    w.up(b, 1);
    w.up(a, 0);
    w.frames(200);
    EXPECT_NEAR(w.camera().orthographicSize, 20, 1e-3);
    EXPECT_TRUE(w.picks().empty()); // lifting the pinching fingers is no tap
    w.tapCell({-1, -1, 0});
    EXPECT_EQ(w.picks().size(), 1u);
}

TEST(MapInput, WheelZoomsAboutThePointWithinThePinchLimits) {
    RealMap w;
    auto& pa = w.behaviour<PlayerAction>("PlayerAction");
    const auto settle = [&] { w.frames(400); };
    const auto wheel = [&](Vec2 at, float notches) {
        w.engine.input().queuePointer(0, PointerAction::Move, at); // hovering: no button down
        w.engine.input().queueScroll(notches);
        w.frames(1);
    };
    const auto under = [&](Vec2 p) { return w.camera().screenToWorldPoint({p.x, p.y, 0}); };
    for (const Vec2 at : {Vec2(1000, 200), Vec2(150, 600), Vec2(640, 360)}) {
        SCOPED_TRACE(at.x);
        const Vec3 before = under(at);
        const float zoom = pa.cameraFollowZoom;
        wheel(at, -3); // zoom out
        EXPECT_NEAR(pa.cameraFollowZoom, std::min(20.f, zoom * std::pow(0.9f, -3.f)), 1e-4);
        settle();
        const Vec3 after = under(at);
        EXPECT_NEAR(after.x, before.x, 1e-2);
        EXPECT_NEAR(after.y, before.y, 1e-2);
    }
    wheel({900, 300}, -40);
    EXPECT_EQ(pa.cameraFollowZoom, 20);
    wheel({900, 300}, 80);
    EXPECT_EQ(pa.cameraFollowZoom, 5);
    settle();
    // Over a panel the wheel does nothing: the top bar spans the top of the view.
    const Vec3 target = pa.cameraFollowPosition;
    wheel({640, 715}, -2);
    EXPECT_EQ(pa.cameraFollowZoom, 5);
    EXPECT_EQ(pa.cameraFollowPosition, target);
    EXPECT_TRUE(w.picks().empty());
}

TEST(MapInput, ATouchThatBelongsToAnActionButtonIsNoPick) {
    RealMap w;
    auto& comm = w.behaviour<WW_AndroidCommunicator>("WW_AndroidCommunicator");
    comm.onDeployUnit();
    w.tapCell({-2, -2, 0});
    EXPECT_TRUE(w.picks().empty());
    comm.onButtonRelease();
    w.tapCell({-2, -2, 0});
    EXPECT_EQ(w.picks(), std::vector<std::string>{"CurrentPickingLocation:(-2, -2, 0)"});
}

TEST(MapInput, HQTapsOpenTheDeployButtonOrEnableTheOccupyButton) {
    RealMap w;
    auto hq = w.importer().hqList->front();
    const Vec3i cell = TMXImporter::realToMapCoordinate(hq->location);
    lookAt(w, cell);
    auto* occupy = w.require("OccupyButton").getComponent<Button>();
    struct Case {
        int side;
        HQ::Side owner;
        bool deploy;
        const char* log;
    };
    for (Case c : {Case{0, HQ::Side::NONE, true, nullptr}, Case{1, HQ::Side::NONE, false, "Netural HQ"},
                   Case{1, HQ::Side::ALLIES, false, "Enemy HQ"}, Case{2, HQ::Side::ALLIES, true, nullptr}}) {
        w.log.clear();
        w.player().side = c.side;
        hq->occupied = c.owner;
        w.tapCell(cell);
        EXPECT_EQ(w.shown("DeployButton"), c.deploy) << c.side;
        EXPECT_EQ(occupy->interactable, !c.deploy) << c.side;
        if (c.log) {
            EXPECT_TRUE(w.log.contains(c.log)) << c.log;
        }
        EXPECT_FALSE(w.shown("MovePanel")); // enabling the occupy button leaves its panel hidden
    }
    // A plain cell hides the deploy button and disables the occupy button again.
    w.tapCell({cell.x, cell.y - 2, 0});
    EXPECT_FALSE(w.shown("DeployButton"));
    EXPECT_FALSE(occupy->interactable);
}

class MapFlows : public ::testing::Test {
protected:
    MapFlows() : server(), w(settingsWithServer(server.port())) {
        // Requests are sent only once the client's own end of the link is up, not just the server's.
        EXPECT_TRUE(ScriptedServer::waitFor([&] { return server.connected() && w.behaviour<SocketConnection>("SocketConnection").isConnected(); }));
        w.frames(2);
        hq = w.importer().hqList->front();
        hqCell = TMXImporter::realToMapCoordinate(hq->location);
        lookAt(w, hqCell);
    }
    static Settings settingsWithServer(int port) {
        Settings s = testSettings();
        s.set("server.host", "127.0.0.1");
        s.set("server.port", std::to_string(port));
        return s;
    }
    bool requested(const std::string& line) {
        return ScriptedServer::waitFor([&] {
            for (auto& r : server.requests())
                if (r == line) return true;
            return false;
        });
    }
    void click(const std::string& button) {
        w.require(button).getComponent<Button>()->click();
        w.frames(1);
    }
    gv::test::ScriptedServer server;
    RealMap w;
    std::shared_ptr<HQ> hq;
    Vec3i hqCell;
};

TEST_F(MapFlows, DeployOnAnOwnHQPlacesTheCardOnceAndSendsTheRequest) {
    w.player().allUnits = {RealMap::card(12, "1001", "Panzer IV"), RealMap::card(13, "1002", "Rifles")};
    w.tapCell(hqCell);
    ASSERT_TRUE(w.shown("DeployButton"));
    click("DeployButton");
    ASSERT_TRUE(w.shown("UnitGridView"));
    Transform& grid = w.require("DeployGrid").transform();
    ASSERT_EQ(grid.childCount(), 2u);
    grid.child(1)->gameObject().getComponent<Button>()->click();
    EXPECT_EQ(w.player().currentPickingUnitIndex, 1);
    grid.child(0)->gameObject().getComponent<Button>()->click();
    click("DeployConfirm");
    EXPECT_FALSE(w.shown("UnitGridView"));
    auto units = w.scene().findWithTag("unit");
    ASSERT_EQ(units.size(), 1u);
    auto* uo = units[0]->getComponent<WorldWapUnitObject>();
    EXPECT_EQ(uo->unit->card_id, 12);
    EXPECT_TRUE(uo->unit->isPlayerUnit);
    EXPECT_EQ(uo->unit->currentXPos, hqCell.x);
    EXPECT_EQ(uo->unit->currentYPos, hqCell.y);
    EXPECT_EQ(uo->movingStep, 200);
    ASSERT_TRUE(units[0]->getComponent<SpriteRenderer>()->sprite);
    const Vec3 centre = w.grid().getCellCenterWorld(hqCell);
    EXPECT_EQ(units[0]->transform().position(), Vec3(centre.x, centre.y, -1));
    EXPECT_TRUE(requested("DeployUnit<12," + std::to_string(hq->location.x) + "," + std::to_string(hq->location.y) + ">"));

    // The same card again: the server's list holds it once, no second object and no request.
    w.behaviour<PlayerAction>("PlayerAction").deployUnitOnMap();
    EXPECT_EQ(w.server().allUnitsInServer.size(), 1u);
    EXPECT_EQ(w.scene().findWithTag("unit").size(), 1u);
    int deploys = 0;
    for (auto& r : server.requests()) deploys += startsWith(r, "DeployUnit<");
    EXPECT_EQ(deploys, 1);
}

TEST_F(MapFlows, MoveFlowPicksUnitsChoosesADestinationAndOrdersTheCapture) {
    w.player().allUnits = {RealMap::card(12, "1001", "Panzer IV")};
    w.tapCell(hqCell);
    w.player().currentPickingUnitIndex = 0;
    w.behaviour<PlayerAction>("PlayerAction").deployUnitOnMap();
    w.frames(1);

    // Tap the unit: the unit panel lists it.
    w.tapCell(hqCell);
    ASSERT_EQ(w.player().currentPickingUnitObjects.size(), 1u);
    EXPECT_TRUE(w.player().isPickingUnit);
    EXPECT_TRUE(w.shown("UnitPanel"));
    w.frames(1);
    Transform& list = w.require("UnitPanel").transform().find("List")->gameObject().transform();
    ASSERT_EQ(list.childCount(), 1u);
    EXPECT_EQ(list.child(0)->child(2)->gameObject().getComponent<Text>()->text, "Panzer IV");
    EXPECT_EQ(list.child(0)->child(3)->gameObject().getComponent<Text>()->text, "120/120");

    // Tapped with the pointer: the button hides its panel in the release frame, and that release
    // is still no pick on the map beneath.
    const Rect r = w.require("MoveButton").getComponent<Image>()->screenRect();
    const std::size_t picksBefore = w.picks().size();
    w.tap({r.x + r.w / 2, r.y + r.h / 2});
    EXPECT_FALSE(w.shown("UnitPanel"));
    EXPECT_EQ(w.picks().size(), picksBefore);
    EXPECT_TRUE(w.player().isPickMoving);
    WorldWapUnitObject* uo = w.player().currentPickingUnitObjects[0];
    EXPECT_TRUE(uo->pendingToMove);

    // The destination: the picks stay, the move panel opens.
    const Vec3i dest{hqCell.x - 1, hqCell.y - 1, 0};
    w.tapCell(dest);
    EXPECT_FALSE(w.player().isPickMoving);
    EXPECT_EQ(w.player().currentPickingLocation, dest);
    EXPECT_TRUE(w.shown("MovePanel"));
    ASSERT_EQ(w.player().currentPickingUnitObjects.size(), 1u);
    w.require("OccupyButton").getComponent<Button>()->interactable = true;
    click("OccupyButton");
    EXPECT_FALSE(w.shown("MovePanel"));
    EXPECT_TRUE(uo->isOccupyDestination);
    EXPECT_FALSE(uo->pendingToMove);
    EXPECT_TRUE(requested("MoveUnit<12," + std::to_string(-dest.y) + "," + std::to_string(-dest.x) + ",1>"));

    // Cancelling keeps isPickMoving as it is and sends nothing.
    w.behaviour<PlayerAction>("PlayerAction").moveUnitOnMap();
    w.behaviour<PlayerAction>("PlayerAction").cancelMoving();
    EXPECT_FALSE(uo->pendingToMove);
    EXPECT_TRUE(w.player().isPickMoving);
}

TEST_F(MapFlows, TheSideChoiceStandsAloneAndItsButtonsSendTheChoice) {
    auto& events = *w.require("ClientSocketHandler").getComponent<ClientSocketHandler>();
    // The deploy grid is open when the server asks for a side: the question closes it.
    w.player().allUnits = {RealMap::card(12, "1001", "Panzer IV")};
    hq->occupied = HQ::Side::AXIS;
    w.player().side = 1;
    w.tapCell(hqCell);
    click("DeployButton");
    ASSERT_TRUE(w.shown("UnitGridView"));
    events.showSelectSidePanel.invoke();
    EXPECT_TRUE(w.shown("SidePanel"));
    for (const char* panel : {"UnitGridView", "DeployButton", "UnitPanel", "EnemyPanel", "MovePanel", "ConfirmPanel"})
        EXPECT_FALSE(w.shown(panel)) << panel;

    // Without a side, a neutral HQ would take the deploy button; while the side is asked for the
    // map takes no tap at all, so the deploy button and grid never show with the side panel.
    w.player().side = 0;
    hq->occupied = HQ::Side::NONE;
    const std::size_t picks = w.picks().size();
    w.tapCell(hqCell);
    EXPECT_EQ(w.picks().size(), picks);
    EXPECT_FALSE(w.shown("DeployButton"));

    click("AxisButton");
    EXPECT_TRUE(requested("selectAxis<>"));
    click("AlliesButton");
    EXPECT_TRUE(requested("selectAllies<>"));
    events.hideSelectSidePanel.invoke();
    EXPECT_FALSE(w.shown("SidePanel"));
    w.tapCell(hqCell);
    EXPECT_EQ(w.picks().size(), picks + 1);
}

} // namespace
} // namespace gv::test
