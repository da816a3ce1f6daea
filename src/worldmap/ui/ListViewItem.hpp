#pragma once
// Items of the world map's lists. A deploy-grid item (ListViewItem) hands its card's index to the
// player; a unit-list item (ListViewUnitItem) hands its map unit object. The item's own button
// (on the item's root) runs the item's choice; a unit item's child "Toggle" button flips whether
// its unit object takes part in the next move order (the same as PlayerAction.toggleUnit).
#include "platform/core/registry.hpp"

#include <cstdint>
#include <memory>

namespace gv {

class Unit;
class WorldWapUnitObject;

class ListViewItem : public Behaviour {
public:
    std::shared_ptr<Unit> unit;
    /// Position of the unit in Player.allUnits.
    std::int32_t index = 0;

    /// The scene's Player.currentPickingUnitIndex = index.
    void setPlayerSelectedUnitIndex();
    void setUnit(std::shared_ptr<Unit> u) { unit = std::move(u); }
    /// What a click on the item does: a deploy-grid card becomes the chosen one and shows it.
    virtual void clicked();
    /// Shows this item's child "Chosen" (the chosen-card mark) and hides that of its siblings.
    void showChosen();

    void awake() override;
    /// The mark lasts while the grid is shown: hiding the grid clears it.
    void onDisable() override;
    static void describe(Fields<ListViewItem>& f);
};

class ListViewUnitItem : public ListViewItem {
public:
    WorldWapUnitObject* unitObject = nullptr;

    /// The scene's Player.currentPickingUnitObject = unitObject.
    void onClick();
    void setUnit(WorldWapUnitObject* object);
    void clicked() override { onClick(); }
    /// Flips the unit object's isSelected and shows it.
    void toggle();
    /// Shows whether the unit object is selected (the child "Mark" is shown while it is).
    void refreshMark();

    void awake() override;
    static void describe(Fields<ListViewUnitItem>& f);
};

} // namespace gv
