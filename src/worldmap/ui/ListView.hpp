#pragma once
// Lists that fill themselves with one item per unit, copying the item template "Item_template"
// (a sibling of the list object) as children of the list object. Items are laid out from the
// template's place: item k in column k % columns and row k / columns, `spacing` pixels apart.
//
// The deploy grid (ListView): each card's picture, its name on the item's child "Name" and its
// figures ("HP 120   SPEED 36") on "Figures", where the template has them. Each time the grid is
// shown no card is chosen (the player's currentPickingUnitIndex is -1) and its `confirmButton`
// (DEPLOY) is not clickable until the player taps a card.
#include "platform/core/registry.hpp"

#include <vector>

namespace gv {

class ListViewItem;
class Player;
class WorldWapUnitObject;

class ListView : public Behaviour {
public:
    /// The items in display order (references only; the item objects are the list's children).
    std::vector<ListViewItem*> items;
    ObjectRef itemTemplate;
    /// Distance between neighbouring items in pixels: x between columns, y between rows (down).
    Vec2 spacing{0, 60};
    int columns = 1;
    /// The button that acts on the chosen card (DEPLOY); clickable only once a card is chosen.
    ObjectRef confirmButton;

    /// Rebuilds the list from player.allUnits (the deploy grid).
    void setUnits(Player& player);
    void addItem(ListViewItem* item) { items.push_back(item); }
    void removeItem(ListViewItem* item);
    /// Empties items and destroys every child object of the list object.
    void cleanListView();
    /// Content operation: setUnits with the scene's Player.
    void setUnitsOfScenePlayer();
    /// A card of the list was chosen: the confirm button becomes clickable.
    void chosen();

    void awake() override;
    /// Shown again: no card is chosen yet.
    void onEnable() override;
    static void describe(Fields<ListView>& f);

protected:
    void setConfirmable(bool on);
    /// A fresh active copy of the item template under the list object, placed as item k.
    GameObject& newItemObject(std::size_t k);
    void fill(Player& player, bool withNames);
};

/// The picked-unit lists: rebuilt from the Player's current picks each time the list is shown.
class ListViewUnitProperties : public ListView {
public:
    /// True: the player's units under the last tap; false: the other units under it.
    bool isPlayerUnitList = true;

    /// Adds one item for a map unit object.
    void addUnit(WorldWapUnitObject* unit);
    /// Rebuilds from player.allUnits, with names.
    void SetUnits(Player& player) { fill(player, true); }
    /// Rebuilds from the scene's Player's picks.
    void rebuild();
    /// Content operation: SetUnits with the scene's Player.
    void setUnitsWithNamesOfScenePlayer();

    void onEnable() override;
    static void describe(Fields<ListViewUnitProperties>& f);
};

} // namespace gv
