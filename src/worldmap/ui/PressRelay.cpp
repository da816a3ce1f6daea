#include "worldmap/ui/PressRelay.hpp"

#include "platform/components/ui.hpp"

namespace gv {

void PressRelay::update() {
    auto* b = gameObject().getComponent<Button>();
    const bool now = b && b->pressed();
    if (now == pressed_) return;
    pressed_ = now;
    if (now) onPress.invoke();
    else onRelease.invoke();
}

void PressRelay::onDisable() {
    // A panel hidden during a press still ends the press.
    if (pressed_) {
        pressed_ = false;
        onRelease.invoke();
    }
}

void PressRelay::describe(Fields<PressRelay>& f) {
    f.add("onPress", &PressRelay::onPress).add("onRelease", &PressRelay::onRelease);
}

} // namespace gv
