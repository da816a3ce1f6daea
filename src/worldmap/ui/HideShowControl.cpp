/*
 * Small switches for the object that carries this behaviour: its active state and its button's
 * clickable flag, which are changed independently.
 */
#include "worldmap/ui/HideShowControl.hpp"

#include "platform/components/ui.hpp"

namespace gv {

void HideShowControl::show() { gameObject().setActive(true); }
void HideShowControl::hide() { gameObject().setActive(false); }

void HideShowControl::toggleHideShow() {
    // The test covers the behaviour's own enabled flag too: if only the behaviour is disabled, the
    // object counts as hidden and show() leaves it visible.
    if (isActiveAndEnabled()) hide();
    else show();
}

void HideShowControl::enableButtonIfAny() {
    if (auto* b = gameObject().getComponent<Button>()) b->interactable = true;
}

void HideShowControl::disableButtonIfAny() {
    if (auto* b = gameObject().getComponent<Button>()) b->interactable = false;
}

void HideShowControl::describe(Fields<HideShowControl>& f) {
    f.method("show", &HideShowControl::show)
        .method("hide", &HideShowControl::hide)
        .method("toggleHideShow", &HideShowControl::toggleHideShow)
        .method("enableButtonIfAny", &HideShowControl::enableButtonIfAny)
        .method("disableButtonIfAny", &HideShowControl::disableButtonIfAny);
}

} // namespace gv
