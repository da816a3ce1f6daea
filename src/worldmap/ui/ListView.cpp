/*
 * Fills list objects with copies of a template item, one per unit, and keeps pointers to the items
 * in display order. The deploy grid and the picked-unit list share the copying and placing in
 * newItemObject, then write their own labels and register the item. A rebuild first destroys the
 * old children, so items are made anew rather than updated. Showing the deploy grid resets the
 * choice, and chosen() makes the confirm button clickable again; showing a picked-unit list
 * rebuilds it from the player's picks.
 */
#include "worldmap/ui/ListView.hpp"

#include "assets/DB.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/text.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/model/Unit.hpp"
#include "worldmap/ui/ListViewItem.hpp"
#include "worldmap/model/TemplateLink.hpp"
#include "worldmap/units/WorldWapUnitObject.hpp"

#include <algorithm>

namespace gv {

namespace {

Player& scenePlayer() { return requireComponent<Player>("Player"); }

// Labels are found by position, so the order of the template's children matters: reordering them
// puts text in the wrong label or throws here.
Text& childText(GameObject& item, std::size_t i) {
    Transform* t = item.transform().child(i);
    Text* text = t ? t->gameObject().getComponent<Text>() : nullptr;
    if (!text) throw GameError("list item " + item.name + " has no text label as child " + std::to_string(i));
    return *text;
}

} // namespace

void ListView::awake() {
    items.clear();
    if (Transform* parent = transform().parent())
        if (Transform* t = parent->find("Item_template")) itemTemplate = &t->gameObject();
}

void ListView::setConfirmable(bool on) {
    if (GameObject* b = confirmButton.get())
        if (auto* button = b->getComponent<Button>()) button->interactable = on;
}

void ListView::chosen() { setConfirmable(true); }

void ListView::onEnable() {
    if (!confirmButton) return; // not a list whose choice a button confirms
    // A scene without a Player is accepted here; the button is still made unclickable.
    if (GameObject* obj = gameObject().scene().findAny("Player"))
        if (auto* p = obj->getComponent<Player>()) p->currentPickingUnitIndex = -1;
    setConfirmable(false);
}

// Drops only the pointer and keeps the order of the rest; the item's object is not destroyed. An
// item that is not in the list is ignored.
void ListView::removeItem(ListViewItem* item) {
    auto it = std::find(items.begin(), items.end(), item);
    if (it != items.end()) items.erase(it);
}

void ListView::cleanListView() {
    items.clear();
    for (Transform* child : transform().children()) destroy(child->gameObject());
}

GameObject& ListView::newItemObject(std::size_t k) {
    // A list on a hidden panel is awoken only when first shown; a control may fill it before.
    if (!itemTemplate)
        if (Transform* parent = transform().parent())
            if (Transform* t = parent->find("Item_template")) itemTemplate = &t->gameObject();
    GameObject* templ = itemTemplate.get();
    if (!templ) throw GameError(gameObject().name + ": no Item_template beside the list");
    GameObject& copy = copyObject(*templ);
    copy.transform().setParent(&transform(), false);
    // Activated explicitly, so the template itself can stay hidden.
    copy.setActive(true);
    if (auto* el = copy.getComponent<UIElement>()) {
        const auto* from = templ->getComponent<UIElement>();
        // Zero or negative columns count as one, which keeps the division and remainder below
        // valid.
        const int cols = std::max(1, columns);
        const auto col = static_cast<float>(k % static_cast<std::size_t>(cols));
        const auto row = static_cast<float>(k / static_cast<std::size_t>(cols));
        // Rows go down, hence the minus. With 3 columns and spacing (100, 60), item 7 is in column
        // 1 and row 2, so it sits at the template's position plus (100, -120).
        el->anchoredPosition = (from ? from->anchoredPosition : Vec2(0)) + Vec2(col * spacing.x, -row * spacing.y);
    }
    return copy;
}

void ListView::fill(Player& player, bool withNames) {
    items.clear();
    cleanListView();
    const UnitList units = player.allUnits;
    for (std::size_t k = 0; k < units.size(); ++k) {
        const std::shared_ptr<Unit>& unit = units[k];
        GameObject& copy = newItemObject(k);
        auto sprite = DB::readSprite(unit->card_no, 200);
        if (auto* image = copy.getComponent<Image>()) image->sprite = sprite;
        // With names on, the template must have a text label as child 3, or this throws. The
        // "Name" and "Figures" children below are optional and skipped when absent.
        if (withNames) childText(copy, 3).text = unit->card_name;
        if (Transform* t = copy.transform().find("Name"))
            if (auto* text = t->gameObject().getComponent<Text>()) text->text = unit->card_name;
        if (Transform* t = copy.transform().find("Figures"))
            if (auto* text = t->gameObject().getComponent<Text>())
                text->text = "HP " + formatInt(unit->baseHP) + "   SPEED " + formatNumber(unit->speed);
        auto* item = copy.getComponent<ListViewItem>();
        if (!item) throw GameError("list item template has no ListViewItem");
        // The index is the unit's position in player.allUnits at the time of the fill; if that
        // list changes order, the index is out of date until the next fill.
        item->index = static_cast<std::int32_t>(k);
        item->unit = unit;
        addItem(item);
    }
}

void ListView::setUnits(Player& player) { fill(player, false); }

void ListView::setUnitsOfScenePlayer() { setUnits(scenePlayer()); }

void ListView::describe(Fields<ListView>& f) {
    f.add("spacing", &ListView::spacing).add("columns", &ListView::columns).add("confirmButton", &ListView::confirmButton);
    // The name "setUnits" is bound to the version without arguments, which finds the Player
    // itself.
    f.method("setUnits", &ListView::setUnitsOfScenePlayer).method("cleanListView", &ListView::cleanListView);
}

void ListViewUnitProperties::addUnit(WorldWapUnitObject* unitObject) {
    if (!unitObject || !unitObject->unit) throw GameError("addUnit: a unit object without a unit");
    // The number of items so far is the next free place, so the first unit after a clean lands on
    // the template's position.
    GameObject& copy = newItemObject(items.size());
    const Unit& u = *unitObject->unit;
    childText(copy, 2).text = u.card_name;
    // A unit with 80 of 120 hit points left reads "80/120".
    childText(copy, 3).text = formatInt(u.currentHP) + "/" + formatInt(u.baseHP);
    auto* item = copy.getComponent<ListViewUnitItem>();
    if (!item) throw GameError("unit list item template has no ListViewUnitItem");
    item->setUnit(unitObject);
    addItem(item);
}

void ListViewUnitProperties::rebuild() {
    cleanListView();
    Player& player = scenePlayer();
    // A copy of the picks, so the loop does not depend on the player's list staying unchanged
    // while items are added.
    const std::vector<WorldWapUnitObject*> picks =
        isPlayerUnitList ? player.currentPickingUnitObjects : player.currentPickingEnemyObjects;
    for (auto* obj : picks) addUnit(obj);
}

// Replaces the base version without calling it, so showing this list leaves the chosen card index
// and the confirm button alone.
void ListViewUnitProperties::onEnable() {
    // Also at creation when the list is built shown; there is nothing to list before the first tap.
    if (!started() && !gameObject().scene().findAny("Player")) return;
    rebuild();
}

void ListViewUnitProperties::describe(Fields<ListViewUnitProperties>& f) {
    f.add("spacing", &ListViewUnitProperties::spacing)
        .add("columns", &ListViewUnitProperties::columns)
        .add("isPlayerUnitList", &ListViewUnitProperties::isPlayerUnitList);
    // These two names differ only in case: "setUnits" fills without writing child 3, "SetUnits"
    // writes the unit's name there. Both list all the player's units, whereas "rebuild" lists the
    // picks.
    f.method("setUnits", &ListViewUnitProperties::setUnitsOfScenePlayer)
        .method("SetUnits", &ListViewUnitProperties::setUnitsWithNamesOfScenePlayer)
        .method("rebuild", &ListViewUnitProperties::rebuild)
        .method("cleanListView", &ListViewUnitProperties::cleanListView);
}

void ListViewUnitProperties::setUnitsWithNamesOfScenePlayer() { SetUnits(scenePlayer()); }

} // namespace gv
