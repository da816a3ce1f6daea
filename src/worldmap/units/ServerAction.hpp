#pragma once
// Brings the world map in step with the game server (behaviour on the scene object
// "ServerAction"): applies every message of the server (the player's data, the unit list,
// "WorldWarData" updates, side choices, paths, attacks), places the server's units as unit
// objects, and starts the moves, attacks and hits that the server announces.
//
// Scene references: "server", "player", "map" (object names; default "Server", "Player", "Map").
// The map object carries TMXImporter; hqlist is taken from it at the first frame, so the map must
// come before "ServerAction" in the scene. Frame thread only, except getHQbyCoord (any thread once
// the map has loaded).
#include "platform/core/object_cap.hpp"
#include "platform/core/registry.hpp"
#include "worldmap/map/HQ.hpp"
#include "worldmap/map/HQIndex.hpp"
#include "worldmap/model/Unit.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"
#include "worldmap/net/LinkLimits.hpp"
#include "worldmap/net/ServerMessage.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

class Server;
class Player;
class TMXImporter;
class TileGrid;
class WorldWapUnitObject;

class ServerAction : public Behaviour, public MessageApplier {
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
    /// Moves the server's units as a "unit" section's records say, in order: each record moves
    /// every unit of its card_id. Throws GameError without a Server.
    void applyUnitCells(std::span<const WorldWarData::UnitCell> cells) override;
    /// Places every unit of the server's list as a unit object.
    void deployUnitOnMap();
    void updateAllUnitPath();

    /// Applies one parsed message of the server (frame thread). Throws GameError when it cannot:
    /// a message that would take the units past `maxUnits` is refused whole.
    void apply(const ServerMessage& msg) override;

    /// Units held in the player's and the server's lists, and unit objects on the map, at most
    /// (`server.maxUnits`, read at the first frame).
    std::size_t maxUnits = 10000;
    /// The nations (`country_id`) of each side. A unit whose record names no picture (another
    /// player's) shows its side's counter: the player's own side for the player's units, else the
    /// side of its nation; the template's neutral counter when neither is known.
    std::vector<int> axisCountries{1};
    std::vector<int> alliesCountries{4};
    /// Textures of the sides' counters (at 200 pixels per unit, as the unit pictures).
    std::string axisCounter = "worldmap/Textures/unknown_unit_axis";
    std::string alliesCounter = "worldmap/Textures/unknown_unit_allies";
    /// The side a unit stands for on the map: 1 Axis, 2 Allies, 0 not known.
    int sideOf(const Unit& unit) const;
    /// The live effects of attacks and hits on the whole map (`worldmap.maxEffects`, read at the
    /// first frame); each unit object counts its own too.
    ObjectCap effects{kDefaultMaxEffects};

    TMXImporter* importer() const;

    void start() override;
    static void describe(Fields<ServerAction>& f);

private:
    // One function per kind of message.
    void applyPlayerData(const ServerMessage& m);
    void applyUnitList(const ServerMessage& m);
    void applySideChosen(int side);
    void applyPath(const ServerMessage& m);
    void applyAttack(const ServerMessage& m);
    Player& needPlayer() const;
    Server& needServer() const;
    // Placing: a new unit object at the unit's cell, what a new object gets once, its picture
    // (the failure of a picture the database lacks, to be thrown once the rest is done), and a
    // move start queued on the dispatcher.
    WorldWapUnitObject& placeUnit(const TileGrid& grid, const Unit& unit);
    static void fitOut(WorldWapUnitObject& wo, const Unit& unit);
    std::exception_ptr showPicture(WorldWapUnitObject& wo, const Unit& unit) const;
    void queueMove(int unitID);

    Sequence delayedHit(int targetID, int result);
    ObjectRef serverRef_, playerRef_;
};

} // namespace gv
