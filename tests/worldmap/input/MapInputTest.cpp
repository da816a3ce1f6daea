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
    // Through the screen: zoomed out all the way, the map is narrower than the view and the view
    // shows a band beside its left edge; a tap there marks the edge cell of column 0.
    w.behaviour<PlayerAction>("PlayerAction").cameraFollowZoom = 20;
    w.frames(300);
    w.tap({20, 360});
    ASSERT_EQ(w.picks().size(), 1u);
    EXPECT_TRUE(startsWith(w.picks()[0], "CurrentPickingLocation:(-")) << w.picks()[0];
    EXPECT_NE(w.picks()[0].find(", 0, 0)"), std::string::npos) << w.picks()[0];
}

/// The world point under a view pixel.
Vec3 under(RealMap& w, Vec2 p) { return w.camera().screenToWorldPoint({p.x, p.y, 0}); }

TEST(MapInput, TheMapStaysUnderTheFingerAtAnyFrameRateAndADragIsNoPickEvenAfterAPause) {
    // The same pointer script at two frame rates: down in the middle of the map, 150 pixels right
    // and 60 up in 15 moves, a pause of 10 frames, up.
    for (const double frame : {1.0 / 60, 0.05}) {
        SCOPED_TRACE(frame);
        RealMap w;
        w.engine.clock().setFixedFrameDuration(frame);
        lookAt(w, {-16, -24, 0});
        Vec2 p{500, 300};
        w.down(p);
        const Vec3 anchor = under(w, p);
        for (int i = 0; i < 15; ++i) {
            w.move(p += Vec2(10, 4));
            const Vec3 now = under(w, p);
            ASSERT_NEAR(now.x, anchor.x, 1e-3) << "move " << i;
            ASSERT_NEAR(now.y, anchor.y, 1e-3) << "move " << i;
        }
        EXPECT_TRUE(PlayerAction::isMoving);
        w.frames(10); // the pointer rests: still a drag
        EXPECT_TRUE(PlayerAction::isMoving);
        w.up(p);
        w.frames(30);
        EXPECT_FALSE(PlayerAction::isMoving);
        EXPECT_TRUE(w.picks().empty());
        const Vec3 after = under(w, p);
        EXPECT_NEAR(after.x, anchor.x, 1e-3) << "the camera stays where the finger left the map";
        EXPECT_NEAR(after.y, anchor.y, 1e-3);
    }
}

TEST(MapInput, OnlyAPointerThatStaysWithinTheTouchSlopTaps) {
    // 8 pixels at 160 dpi, scaled with the display's density; a pointer that went beyond it and
    // came back is a drag all the same.
    struct Case {
        const char* dpi;
        std::vector<Vec2> moves;
        bool pick;
    };
    const Case cases[] = {
        {"160", {{7, 0}}, true},         {"160", {{6, 6}}, false},        {"160", {{20, 0}, {0, 0}}, false},
        {"320", {{15, 0}}, true},        {"320", {{17, 0}}, false},       {"120", {{7, 0}}, false},
    };
    RealMap w;
    lookAt(w, {-16, -24, 0});
    for (const Case& c : cases) {
        w.engine.settings().set("view.dpi", c.dpi);
        const std::size_t before = w.picks().size();
        const Vec2 start{640, 300};
        w.down(start);
        for (const Vec2 m : c.moves) w.move(start + m);
        w.up(start + c.moves.back());
        w.frames(2);
        EXPECT_EQ(w.picks().size(), before + (c.pick ? 1 : 0)) << c.dpi << " dpi, " << c.moves.size() << " moves";
    }
}

TEST(MapInput, TheCameraKeepsTheMapCoveringTheView) {
    RealMap w;
    auto& pa = w.behaviour<PlayerAction>("PlayerAction");
    // The map's rectangle: the outer edges of its corner cells.
    const TMXImporter& tmx = w.importer();
    const Vec3 a = w.grid().getCellCenterWorld({0, 0, 0});
    const Vec3 b = w.grid().getCellCenterWorld({1 - tmx.getMapSizeY(), 1 - tmx.getMapSizeX(), 0});
    const float half = w.grid().cellSize.x * 0.5f;
    const float left = std::min(a.x, b.x) - half, right = std::max(a.x, b.x) + half;
    const float bottom = std::min(a.y, b.y) - half, top = std::max(a.y, b.y) + half;
    const auto covered = [&](const char* when) {
        const Vec3 lo = under(w, {0, 0});
        const Vec2 view = w.camera().viewSizePixels();
        const Vec3 hi = under(w, view);
        EXPECT_GE(lo.x, left - 1e-3) << when;
        EXPECT_LE(hi.x, right + 1e-3) << when;
        EXPECT_GE(lo.y, bottom - 1e-3) << when;
        EXPECT_LE(hi.y, top + 1e-3) << when;
    };
    // Drag the map far to the right and down: the view stops at its top-left corner.
    Vec2 p{200, 200};
    w.down(p);
    for (int i = 0; i < 20; ++i) {
        w.move(p += Vec2(50, -20));
        covered("dragging past the top-left corner");
    }
    w.up(p);
    w.frames(100);
    covered("after the drag");
    EXPECT_NEAR(under(w, {0, 720}).x, left, 1e-3) << "at the left edge";
    EXPECT_NEAR(under(w, {0, 720}).y, top, 1e-3) << "at the top edge";
    // A zoom out toward the corner keeps it covered while the size eases.
    w.engine.input().queuePointer(0, PointerAction::Move, {50, 650});
    w.engine.input().queueScroll(-5);
    for (int i = 0; i < 100; ++i) {
        w.frames(1);
        covered("zooming out");
    }
    // All the way out the view is as high as the map and wider: centred across.
    pa.cameraFollowZoom = 20;
    w.frames(400);
    EXPECT_NEAR(under(w, {0, 0}).y, bottom, 1e-2);
    EXPECT_NEAR(under(w, {0, 720}).y, top, 1e-2);
    EXPECT_NEAR(w.camera().transform().position().x, (left + right) * 0.5f, 1e-3);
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
    w.tapCell({-16, -24, 0});
    EXPECT_EQ(w.picks().size(), 1u);
}

TEST(MapInput, WheelZoomsAboutThePointWithinThePinchLimits) {
    RealMap w;
    lookAt(w, {-16, -24, 0}); // the middle of the map: no edge holds the camera back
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
    // Each card says what it is; DEPLOY waits for a choice (a click on it does nothing before).
    const auto label = [&](std::size_t item, const char* child) {
        return grid.child(item)->find(child)->gameObject().getComponent<Text>()->text;
    };
    EXPECT_EQ(label(0, "Name"), "Panzer IV");
    EXPECT_EQ(label(1, "Name"), "Rifles");
    EXPECT_EQ(label(0, "Figures"), "HP 120   SPEED 36");
    auto* deploy = w.require("DeployConfirm").getComponent<Button>();
    EXPECT_FALSE(deploy->interactable);
    EXPECT_EQ(w.player().currentPickingUnitIndex, -1);
    const Rect button = w.require("DeployConfirm").getComponent<Image>()->screenRect();
    w.tap({button.x + button.w / 2, button.y + button.h / 2});
    EXPECT_TRUE(w.shown("UnitGridView")) << "a tap on DEPLOY before a choice deploys nothing";
    EXPECT_TRUE(w.scene().findWithTag("unit").empty());
    grid.child(1)->gameObject().getComponent<Button>()->click();
    EXPECT_TRUE(deploy->interactable);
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
    // The header says which side the player has.
    const auto badge = [&] { return w.require("Side").getComponent<Text>()->text; };
    EXPECT_EQ(badge(), "SIDE: NOT CHOSEN");
    w.player().side = 2;
    w.frames(1);
    EXPECT_EQ(badge(), "SIDE: ALLIES");
    w.tapCell(hqCell);
    EXPECT_EQ(w.picks().size(), picks + 1);
}

} // namespace
} // namespace gv::test
