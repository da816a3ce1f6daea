// Map panels on the shipped scene: the panel switcher, show/hide/toggle controls, the confirm box,
// the deploy grid and the picked-unit lists with their items.
#include "worldmap/input/PlayerAction.hpp"
#include "worldmap/map/MapHarness.hpp"
#include "worldmap/ui/CanvasControl.hpp"
#include "worldmap/ui/ConfirmBox.hpp"
#include "worldmap/ui/HideShowControl.hpp"
#include "worldmap/ui/ListView.hpp"
#include "worldmap/ui/ListViewItem.hpp"
#include "worldmap/units/WorldWapUnitObject.hpp"

namespace gv::test {
namespace {

// Each row of the table goes through the same cycle: hidden, shown by its show method, hidden
// again by its hide method. A new panel with such a pair of methods needs only a new row.
TEST(MapPanels, CanvasControlShowsAndHidesEveryPanelByName) {
    RealMap w;
    auto& cc = w.behaviour<CanvasControl>("Canvas");
    // The methods are held as member pointers, so they need an object at the call: (cc.*c.show)()
    // runs the row's method on the canvas control.
    struct Case {
        void (CanvasControl::*show)();
        void (CanvasControl::*hide)();
        const char* panel;
    };
    const Case cases[] = {
        {&CanvasControl::showUnitPanel, &CanvasControl::hideUnitPanel, "UnitPanel"},
        {&CanvasControl::showDeployButton, &CanvasControl::hideDeployButton, "DeployButton"},
        {&CanvasControl::showDeployUnitGridView, &CanvasControl::hideDeployUnitGridView, "UnitGridView"},
        {&CanvasControl::showConfirmBox, &CanvasControl::hideConfirmBox, "ConfirmPanel"},
        {&CanvasControl::showMovePanel, &CanvasControl::hideMovePanel, "MovePanel"},
        {&CanvasControl::showEnemyPanel, &CanvasControl::hideEnemyPanel, "EnemyPanel"},
    };
    for (const Case& c : cases) {
        // Checked inside the loop, not once up front, so it also fails when an earlier row's calls
        // have left this panel open.
        EXPECT_FALSE(w.shown(c.panel)) << c.panel << " starts hidden";
        (cc.*c.show)();
        EXPECT_TRUE(w.shown(c.panel)) << c.panel;
        // Compares addresses: the panel must be a direct child of this very Canvas object, not
        // nested deeper.
        EXPECT_EQ(&w.require(c.panel).transform().parent()->gameObject(), &w.require("Canvas")) << c.panel;
        (cc.*c.hide)();
        EXPECT_FALSE(w.shown(c.panel)) << c.panel;
    }
    // The occupy button's clickable flag changes; its panel stays hidden.
    auto* occupy = w.require("OccupyButton").getComponent<Button>();
    cc.enableOccupyButton();
    EXPECT_TRUE(occupy->interactable);
    EXPECT_FALSE(w.shown("MovePanel"));
    cc.disableOccupyButton();
    EXPECT_FALSE(occupy->interactable);
}

// Two toggles must bring the panel back to its hidden start, so the first one has to show it.
TEST(MapPanels, HideShowControlTogglesAndIgnoresObjectsWithoutAButton) {
    RealMap w;
    auto& side = w.behaviour<HideShowControl>("SidePanel");
    side.toggleHideShow();
    EXPECT_TRUE(w.shown("SidePanel"));
    side.toggleHideShow();
    EXPECT_FALSE(w.shown("SidePanel"));
    side.enableButtonIfAny(); // the panel has no button: nothing happens
    side.disableButtonIfAny();
    EXPECT_FALSE(w.shown("SidePanel"));
}

TEST(MapPanels, ConfirmBoxOkOnlyLogsAndCancelHides) {
    RealMap w;
    w.behaviour<CanvasControl>("Canvas").showConfirmBox();
    w.frames(1);
    auto& box = w.behaviour<ConfirmBox>("ConfirmPanel");
    box.setMsg("Capture Smolensk?");
    // One setMsg call has to reach two places, the box's own msg field and the Text on
    // ContentText.
    EXPECT_EQ(box.msg, "Capture Smolensk?");
    EXPECT_EQ(w.require("ContentText").getComponent<Text>()->text, "Capture Smolensk?");
    w.require("Button_OK").getComponent<Button>()->click();
    EXPECT_TRUE(w.log.contains("HIHI"));
    EXPECT_TRUE(w.shown("ConfirmPanel"));
    w.require("Button_Cancel").getComponent<Button>()->click();
    EXPECT_FALSE(w.shown("ConfirmPanel"));
}

// The same three cards are set twice. If a rebuild appended instead of replacing, the second round
// would find six items and six children.
TEST(MapPanels, DeployGridListsThePlayersCardsInOrderAndRebuildsWhole) {
    RealMap w;
    w.behaviour<CanvasControl>("Canvas").showDeployUnitGridView();
    w.frames(1);
    auto& grid = w.behaviour<ListView>("DeployGrid");
    auto& player = w.player();
    player.allUnits = {RealMap::card(1, "1001", "Panzer IV"), RealMap::card(2, "1002", "Rifles"),
                       RealMap::card(3, "1003", "Flak 88")};
    for (int round = 0; round < 2; ++round) {
        grid.setUnits(player);
        w.frames(1);
        ASSERT_EQ(grid.items.size(), 3u);
        EXPECT_EQ(grid.transform().childCount(), 3u) << "round " << round;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(grid.items[static_cast<std::size_t>(k)]->index, k);
            // Compares pointers: an item must refer to the player's own card object, not to an
            // equal copy.
            EXPECT_EQ(grid.items[static_cast<std::size_t>(k)]->unit, player.allUnits[static_cast<std::size_t>(k)]);
            EXPECT_TRUE(grid.items[static_cast<std::size_t>(k)]->gameObject().getComponent<Image>()->sprite);
        }
    }
    // Items are laid out in the grid's columns; a click picks the card for deployment.
    EXPECT_NE(grid.items[0]->gameObject().getComponent<UIElement>()->anchoredPosition,
              grid.items[1]->gameObject().getComponent<UIElement>()->anchoredPosition);
    // The third item has index 2, and the click must store that position in allUnits, not the
    // card's id 3.
    grid.items[2]->gameObject().getComponent<Button>()->click();
    EXPECT_EQ(player.currentPickingUnitIndex, 2);

    // A card whose picture is missing stops the rebuild at that card.
    player.allUnits.push_back(RealMap::card(4, "no-such-picture", "Ghost"));
    // This card follows the failing one to show that the rebuild does not skip ahead and carry on.
    player.allUnits.push_back(RealMap::card(5, "1004", "After"));
    EXPECT_THROW(grid.setUnits(player), GameError);
    w.frames(1);
    // Cards 1 to 3 are finished and listed. Card 4 throws after its copy joined the grid but
    // before it was listed, and card 5 is never reached: three items, four children.
    EXPECT_EQ(grid.items.size(), 3u);
    EXPECT_EQ(grid.transform().childCount(), 4u); // the failed card's copy stays shown

    // The copy left by the failed card is in the grid but not in items. An empty rebuild must
    // remove it too, so clearing only what items holds would leave one child here.
    player.allUnits.clear();
    grid.setUnits(player);
    w.frames(1);
    EXPECT_TRUE(grid.items.empty());
    EXPECT_EQ(grid.transform().childCount(), 0u);
}

TEST(MapPanels, PickedUnitListsShowNamesAndHitPointsAndItemsHandTheirChoice) {
    RealMap w;
    auto& player = w.player();
    // Puts a unit object into the scene and returns a plain pointer to it. The test fills the pick
    // lists with these pointers itself, so it does not matter that both units stand on the same
    // point.
    auto spawn = [&](std::shared_ptr<Unit> u) {
        GameObject& obj = instantiate("worldMap_unit", {0, 0, -1}, Quat(1, 0, 0, 0));
        auto* uo = obj.getComponent<WorldWapUnitObject>();
        uo->setUnit(std::move(u));
        return uo;
    };
    auto mine = RealMap::card(7, "1001", "Panzer IV", 120);
    // Set below the maximum so that the text shows which number comes first: 35/120. The enemy
    // card is left as created and reads 90/90.
    mine->currentHP = 35;
    auto* ownObject = spawn(mine);
    auto* enemyObject = spawn(RealMap::card(9, "1005", "Sherman", 90));
    player.currentPickingUnitObjects = {ownObject};
    player.currentPickingEnemyObjects = {enemyObject};
    // A value that no item here has as its index: each list holds one item, so a click that
    // wrongly stored an index would write 0 over the 4.
    player.currentPickingUnitIndex = 4;

    auto& cc = w.behaviour<CanvasControl>("Canvas");
    cc.showUnitPanel();
    cc.showEnemyPanel();
    w.frames(1);
    // Both panels have a child named "List", so each is looked up under its own panel and not by
    // name across the scene.
    auto& own = *w.require("UnitPanel").transform().find("List")->gameObject().getComponent<ListViewUnitProperties>();
    auto& enemy = *w.require("EnemyPanel").transform().find("List")->gameObject().getComponent<ListViewUnitProperties>();
    EXPECT_TRUE(own.isPlayerUnitList);
    EXPECT_FALSE(enemy.isPlayerUnitList);
    ASSERT_EQ(own.items.size(), 1u);
    ASSERT_EQ(enemy.items.size(), 1u);
    GameObject& ownItem = own.items[0]->gameObject();
    // The item's parts are found by position, child 2 for the name and child 3 for the hit points,
    // so reordering the item's children breaks these checks.
    EXPECT_EQ(ownItem.transform().child(2)->gameObject().getComponent<Text>()->text, "Panzer IV");
    EXPECT_EQ(ownItem.transform().child(3)->gameObject().getComponent<Text>()->text, "35/120");
    EXPECT_EQ(enemy.items[0]->gameObject().transform().child(3)->gameObject().getComponent<Text>()->text, "90/90");

    // The enemy item hands its unit object, not a card index.
    enemy.items[0]->gameObject().getComponent<Button>()->click();
    EXPECT_EQ(player.currentPickingUnitObject, enemyObject);
    EXPECT_EQ(player.currentPickingUnitIndex, 4);
    // The toggle flips whether the unit takes part in the next move order.
    EXPECT_TRUE(ownObject->isSelected);
    // The toggle is a separate button inside the item. Its click must change the unit object's
    // flag and the item's mark together.
    ownItem.transform().find("Toggle")->gameObject().getComponent<Button>()->click();
    EXPECT_FALSE(ownObject->isSelected);
    EXPECT_FALSE(ownItem.transform().find("Mark")->gameObject().activeSelf());
    w.behaviour<PlayerAction>("PlayerAction").moveUnitOnMap();
    EXPECT_FALSE(ownObject->pendingToMove); // not selected: not marked, no destination pick
    EXPECT_FALSE(player.isPickMoving);

    // Each showing rebuilds from the picks of that moment.
    player.currentPickingUnitObjects = {ownObject, enemyObject};
    // The panel is still open, so it is hidden first to make the next call a real showing.
    cc.hideUnitPanel();
    cc.showUnitPanel();
    w.frames(1);
    // Two items, not three: the item from the first showing is replaced, not kept beside the new
    // ones.
    EXPECT_EQ(own.items.size(), 2u);
    EXPECT_EQ(own.transform().childCount(), 2u);
}

} // namespace
} // namespace gv::test
