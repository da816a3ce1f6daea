#include "worldmap/model/Player.hpp"

#include "platform/core/log.hpp"
#include "worldmap/bridge/WW_AndroidCommunicator.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"

namespace gv {

void Player::start() {
    allUnits = UnitList();
    WW_AndroidCommunicator::sendResultToJava("getPlayerID");
    if (auto* handler = ClientSocketHandler::Instance())
        handler->getAllUnit(playerID);
    else
        Log::info("Player: no ClientSocketHandler registered; the unit request is dropped");
}

void Player::describe(Fields<Player>& f) {
    f.add("playerID", &Player::playerID)
        .add("side", &Player::side)
        .add("currentPickingUnitIndex", &Player::currentPickingUnitIndex);
}

} // namespace gv
