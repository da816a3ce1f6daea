#pragma once
// The player's side in the header: "SIDE: AXIS", "SIDE: ALLIES" or "SIDE: NOT CHOSEN", in the
// side's colour, on the Text of its object.
//
// Scene reference: "player", the object carrying the Player (default "Player").
#include "platform/core/registry.hpp"

#include <string>

namespace gv {

class SideBadge : public Behaviour {
public:
    ObjectRef player;

    /// What the player reads for a side (0 none, 1 Axis, 2 Allies).
    static std::string textFor(int side);
    void update() override;
    static void describe(Fields<SideBadge>& f);

private:
    int shown_ = -1;
};

} // namespace gv
