#pragma once
// Brings the world map in step with the game server (behaviour on the scene object
// "ServerAction"): applies "WorldWarData" updates, places the server's units as unit objects, and
// starts the moves, attacks and hits that the server announces.
//
// Scene references: "server", "player", "map" (object names; default "Server", "Player", "Map").
// The map object carries TMXImporter; hqlist is taken from it at the first frame, so the map must
// come before "ServerAction" in the scene. Frame thread only, except getHQbyCoord (any thread once
// the map has loaded).
#include "platform/core/registry.hpp"
#include "worldmap/map/HQ.hpp"
#include "worldmap/map/HQIndex.hpp"
#include "worldmap/model/Unit.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

class Server;
class Player;
class TMXImporter;
class WorldWapUnitObject;

/// A parsed "WorldWarData" payload. `error` is set when the payload was malformed; what was read
/// before the fault is kept (and applied).
struct WorldWarData {
    struct UnitCell {
        int card_id, a, b, na, nb;
    };
    struct HQOwner {
        int x, y, side;
    };
    /// Section by section, in payload order.
    struct Section {
        enum class Kind { Units, HQs, UpdateSpeed } kind;
        std::vector<UnitCell> units;
        std::vector<HQOwner> hqs;
        float updateSpeed = 0;
    };
    std::vector<Section> sections;
    std::optional<std::string> error;
    /// The payload held more than `maxRecords` records: it holds no section and `error` says so.
    bool refused = false;

    /// Parses a payload; never throws (a fault ends the parse and sets `error`). A cell coordinate
    /// of -2147483648 (whose negation does not fit) is a fault.
    static WorldWarData parse(std::string_view payload, std::size_t maxRecords = 100000);
    /// The same into `out` (overwritten whole), reusing the storage of its sections.
    static void parse(std::string_view payload, std::size_t maxRecords, WorldWarData& out);
};

class ServerAction : public Behaviour {
public:
    Server* server = nullptr;
    Player* player = nullptr;
    /// The world map's grid object (with TMXImporter).
    ObjectRef map;
    /// The HQs of the map (the importer's list itself).
    std::shared_ptr<HQList> hqlist;
    /// hqlist by position (taken with it), so a look-up does not walk the list.
    std::shared_ptr<const HQIndex> hqindex;

    /// The HQ at the map-file position (X, Y); null if none or before loading.
    std::shared_ptr<HQ> getHQbyCoord(int X, int Y) const;
    /// The unit object whose unit has card_id unitID; null if none.
    WorldWapUnitObject* getUnitByID(int unitID) const;
    void startUnitMove(int unitID);
    void startUnitAttack(int unitID);
    /// "targetId^result": the hit 0.2 s later.
    void startUnitHit(const std::string& inputStr);
    /// Parses and applies a "WorldWarData" payload; throws GameError when it is malformed (the part
    /// before the fault stays applied).
    void updateUnitPosition(const std::string& fromServerStr);
    /// Applies an already parsed payload (everything it holds; its error is not rethrown).
    void applyWorldWarData(const WorldWarData& data);
    /// Places every unit of the server's list as a unit object.
    void deployUnitOnMap();
    void updateAllUnitPath();

    TMXImporter* importer() const;

    void start() override;
    static void describe(Fields<ServerAction>& f);

private:
    Sequence delayedHit(int targetID, int result);
    ObjectRef serverRef_, playerRef_;
};

} // namespace gv
