#pragma once
// The local player of the world map (behaviour on the scene object "Player"): its cards, its side
// and its picking state. At its first frame it empties its cards and asks the host for its
// identifier ("getPlayerID"); the request for its data goes out when the scene's
// ClientSocketHandler registers, and again when the host answers with setPlayerID.
#include "platform/core/registry.hpp"
#include "worldmap/model/Unit.hpp"

#include <cstdint>
#include <vector>

namespace gv {

class WorldWapUnitObject;

class Player : public Behaviour {
public:
    std::int32_t playerID = 0;
    /// The player's cards from the "getDataFromServer" reply.
    UnitList allUnits;
    /// 0 none, 1 Axis, 2 Allies (HQ::Side numbers).
    std::int32_t side = 0;
    /// Index in allUnits of the card chosen for deployment.
    std::int32_t currentPickingUnitIndex = 0;
    /// The unit object chosen for a move.
    WorldWapUnitObject* currentPickingUnitObject = nullptr;
    /// The player's unit objects under the last tap.
    std::vector<WorldWapUnitObject*> currentPickingUnitObjects;
    /// The other units' objects under the last tap.
    std::vector<WorldWapUnitObject*> currentPickingEnemyObjects;
    Vec3i currentPickingLocation{0};
    bool isPickMoving = false;
    bool isPickingUnit = false;
    bool isPickingEnemy = false;

    void start() override;
    static void describe(Fields<Player>& f);
};

} // namespace gv
