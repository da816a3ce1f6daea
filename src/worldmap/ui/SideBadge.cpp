/*
 * Polls the Player's side each frame and rewrites the label and its colour only when the side has
 * changed.
 */
#include "worldmap/ui/SideBadge.hpp"

#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "worldmap/model/Player.hpp"

namespace gv {

std::string SideBadge::textFor(int side) {
    switch (side) {
    case 1: return "SIDE: AXIS";
    case 2: return "SIDE: ALLIES";
    default: return "SIDE: NOT CHOSEN";
    }
}

void SideBadge::update() {
    GameObject* obj = player ? player.get() : gameObject().scene().findAny("Player");
    const Player* p = obj ? obj->getComponent<Player>() : nullptr;
    // A missing object or Player counts as side 0, the same as no side chosen.
    const int side = p ? p->side : 0;
    // shown_ starts at -1, so the first update differs even for side 0.
    if (side == shown_) return;
    shown_ = side;
    if (auto* t = gameObject().getComponent<Text>()) {
        t->text = textFor(side);
        t->color = side == 1 ? Color{0.82f, 0.84f, 0.88f, 1} : side == 2 ? Color{0.55f, 0.8f, 0.45f, 1} : Color{0.7f, 0.7f, 0.68f, 1};
    }
}

void SideBadge::describe(Fields<SideBadge>& f) { f.add("player", &SideBadge::player); }

} // namespace gv
