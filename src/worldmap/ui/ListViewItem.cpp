/*
 * Turns presses on list entries into choices stored on the scene's Player. A click on a base item
 * stores its index, moves the "Chosen" mark to itself and then tells the ListView on its parent. A
 * unit item's click stores its map unit object instead, while its "Toggle" button flips isSelected
 * on that object and redraws "Mark".
 */
#include "worldmap/ui/ListViewItem.hpp"

#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_error.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/model/Unit.hpp"
#include "worldmap/ui/ListView.hpp"
#include "worldmap/units/WorldWapUnitObject.hpp"

namespace gv {

namespace {
Player& scenePlayer() { return requireComponent<Player>("Player"); }
} // namespace

void ListViewItem::awake() {
    // clicked() is virtual, so this one subscription also runs the choice of a derived item.
    if (auto* b = gameObject().getComponent<Button>()) b->onClick.add([this] { clicked(); });
}

void ListViewItem::setPlayerSelectedUnitIndex() { scenePlayer().currentPickingUnitIndex = index; }

void ListViewItem::clicked() {
    // Stored before the list is told, so chosen() runs with the Player already up to date.
    setPlayerSelectedUnitIndex();
    showChosen();
    if (Transform* parent = transform().parent())
        if (auto* list = parent->gameObject().getComponent<ListView>()) list->chosen();
}

void ListViewItem::showChosen() {
    Transform* parent = transform().parent();
    if (!parent) return;
    // Only the item equal to this one gets true, so a sibling's earlier mark goes out in the same
    // pass.
    for (Transform* item : parent->children())
        if (Transform* mark = item->find("Chosen")) mark->gameObject().setActive(item == &transform());
}

void ListViewItem::onDisable() {
    if (Transform* mark = transform().find("Chosen")) mark->gameObject().setActive(false);
}

void ListViewItem::describe(Fields<ListViewItem>& f) {
    f.add("index", &ListViewItem::index);
    f.method("setPlayerSelectedUnitIndex", &ListViewItem::setPlayerSelectedUnitIndex);
}

void ListViewUnitItem::awake() {
    // The override replaces the base awake; without this call the root button would not be wired
    // to clicked().
    ListViewItem::awake();
    if (Transform* t = transform().find("Toggle"))
        if (auto* b = t->gameObject().getComponent<Button>()) b->onClick.add([this] { toggle(); });
}

void ListViewUnitItem::onClick() { scenePlayer().currentPickingUnitObject = unitObject; }

void ListViewUnitItem::setUnit(WorldWapUnitObject* object) {
    unitObject = object;
    // A null object clears the unit too, and refreshMark then hides the mark.
    unit = object ? object->unit : nullptr;
    refreshMark();
}

void ListViewUnitItem::toggle() {
    if (unitObject) unitObject->isSelected = !unitObject->isSelected;
    refreshMark();
}

void ListViewUnitItem::refreshMark() {
    if (Transform* mark = transform().find("Mark")) mark->gameObject().setActive(unitObject && unitObject->isSelected);
}

void ListViewUnitItem::describe(Fields<ListViewUnitItem>& f) {
    f.add("index", &ListViewUnitItem::index);
    f.method("setPlayerSelectedUnitIndex", &ListViewUnitItem::setPlayerSelectedUnitIndex)
        .method("onClick", &ListViewUnitItem::onClick)
        .method("toggle", &ListViewUnitItem::toggle);
}

} // namespace gv
