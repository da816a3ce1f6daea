/*
 * Empties the local player's card list before requesting its identifier, and registers three
 * fields under their content names.
 */
#include "worldmap/model/Player.hpp"

#include "platform/core/host.hpp"

namespace gv {

void Player::start() {
    allUnits = UnitList();
    sendResultToJava("getPlayerID");
}

void Player::describe(Fields<Player>& f) {
    f.add("playerID", &Player::playerID)
        .add("side", &Player::side)
        .add("currentPickingUnitIndex", &Player::currentPickingUnitIndex);
}

} // namespace gv
