/*
 * Finds units by a linear scan that skips null entries; the first of several equal ids wins.
 */
#include "worldmap/model/Server.hpp"

namespace gv {

std::shared_ptr<Unit> Server::getUnitByID(int unitID) const {
    for (const auto& u : allUnitsInServer)
        if (u && u->card_id == unitID) return u;
    return nullptr;
}

void Server::start() { allUnitsInServer = UnitList(); }

void Server::describe(Fields<Server>& f) { f.add("updateSpeed", &Server::updateSpeed); }

} // namespace gv
