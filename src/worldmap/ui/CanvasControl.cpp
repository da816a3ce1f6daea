/*
 * Shows and hides named children of the canvas object and switches the occupy button's clickable
 * flag. Each call looks its target up again by name, so no pointer is kept between calls, and a
 * missing object raises GameError. The occupy button is reached through the move panel and the
 * HideShowControl on the button's object.
 */
#include "worldmap/ui/CanvasControl.hpp"

#include "platform/core/game_error.hpp"
#include "worldmap/ui/HideShowControl.hpp"

namespace gv {

// The lookup must find inactive children as well, because the show methods use it on panels that
// are currently hidden.
GameObject& CanvasControl::panel(std::string_view name) const {
    Transform* t = transform().find(name);
    if (!t) throw GameError(gameObject().name + " has no panel " + std::string(name));
    return t->gameObject();
}

void CanvasControl::setShown(std::string_view name, bool shown) { panel(name).setActive(shown); }

namespace {
// Each step of the path fails with its own message, so the error tells which object or component
// is missing from the scene. An OccupyButton object without a Button raises nothing:
// HideShowControl then simply does nothing.
HideShowControl& occupyControl(const CanvasControl& cc) {
    Transform* t = cc.panel("MovePanel").transform().find("OccupyButton");
    if (!t) throw GameError("MovePanel has no OccupyButton");
    auto* hs = t->gameObject().getComponent<HideShowControl>();
    if (!hs) throw GameError("OccupyButton has no HideShowControl");
    return *hs;
}
} // namespace

void CanvasControl::enableOccupyButton() { occupyControl(*this).enableButtonIfAny(); }
void CanvasControl::disableOccupyButton() { occupyControl(*this).disableButtonIfAny(); }

void CanvasControl::describe(Fields<CanvasControl>& f) {
    f.method("showUnitPanel", &CanvasControl::showUnitPanel)
        .method("hideUnitPanel", &CanvasControl::hideUnitPanel)
        .method("showDeployButton", &CanvasControl::showDeployButton)
        .method("hideDeployButton", &CanvasControl::hideDeployButton)
        .method("showDeployUnitGridView", &CanvasControl::showDeployUnitGridView)
        .method("hideDeployUnitGridView", &CanvasControl::hideDeployUnitGridView)
        .method("showConfirmBox", &CanvasControl::showConfirmBox)
        .method("hideConfirmBox", &CanvasControl::hideConfirmBox)
        .method("showMovePanel", &CanvasControl::showMovePanel)
        .method("hideMovePanel", &CanvasControl::hideMovePanel)
        .method("showEnemyPanel", &CanvasControl::showEnemyPanel)
        .method("hideEnemyPanel", &CanvasControl::hideEnemyPanel)
        .method("enableOccupyButton", &CanvasControl::enableOccupyButton)
        .method("disableOccupyButton", &CanvasControl::disableOccupyButton);
}

} // namespace gv
