#pragma once
// The client's copy of every unit on the map (behaviour on the scene object "Server") and the
// interval of the world map's repeating calls.
#include "platform/core/registry.hpp"
#include "worldmap/model/Unit.hpp"

#include <memory>

namespace gv {

class Server : public Behaviour {
public:
    /// Every unit on the map; created empty at the first frame.
    UnitList allUnitsInServer;
    /// Seconds between the world map's repeating calls (unit moves, captures, the periodic tick).
    float updateSpeed = 0.015f;

    /// The first unit whose card_id is unitID, or null.
    std::shared_ptr<Unit> getUnitByID(int unitID) const;

    void start() override;
    static void describe(Fields<Server>& f);
};

} // namespace gv
