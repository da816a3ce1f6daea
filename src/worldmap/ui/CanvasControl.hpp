#pragma once
// The world map's panel switcher, on the UI canvas: shows and hides the canvas's panels by name
// (direct children of the canvas) and enables or disables the occupy button of the move panel.
#include "platform/core/registry.hpp"

#include <string_view>

namespace gv {

class CanvasControl : public Behaviour {
public:
    void showUnitPanel() { setShown("UnitPanel", true); }
    void hideUnitPanel() { setShown("UnitPanel", false); }
    void showDeployButton() { setShown("DeployButton", true); }
    void hideDeployButton() { setShown("DeployButton", false); }
    void showDeployUnitGridView() { setShown("UnitGridView", true); }
    void hideDeployUnitGridView() { setShown("UnitGridView", false); }
    void showConfirmBox() { setShown("ConfirmPanel", true); }
    void hideConfirmBox() { setShown("ConfirmPanel", false); }
    void showMovePanel() { setShown("MovePanel", true); }
    void hideMovePanel() { setShown("MovePanel", false); }
    void showEnemyPanel() { setShown("EnemyPanel", true); }
    void hideEnemyPanel() { setShown("EnemyPanel", false); }
    /// The button stays shown or hidden as it was; only its clickable flag changes.
    void enableOccupyButton();
    void disableOccupyButton();

    /// The named direct child of the canvas. Throws GameError when there is none.
    GameObject& panel(std::string_view name) const;
    static void describe(Fields<CanvasControl>& f);

private:
    void setShown(std::string_view name, bool shown);
};

} // namespace gv
