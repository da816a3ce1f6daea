#pragma once
// Messages from the game server, parsed. Parsing is pure (no shared state) and runs on the receive
// thread; the parsed message is then applied on the frame thread (ClientSocketHandler::apply).
//
// A parse that meets a fault keeps what it read before it in the result and sets `error`; the
// receive loop applies that part and then ends the link.
#include "platform/math.hpp"
#include "worldmap/model/ServerAction.hpp"
#include "worldmap/model/Unit.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace gv {

struct ServerMessage {
    enum class Kind {
        Ignored,           // no known name
        DataFromServer,    // "getDataFromServer"
        WorldWar,          // "WorldWarData"
        UnitsInServer,     // "getUnitsInServer"
        NewPlayer,         // "newPlayerToServer"
        SelectAxis,        // "selectAxis"
        SelectAllies,      // "selectAllies"
        MoveUnit,          // "MoveUnit" and "ChangeUnitPath"
        AttackUnit,        // "AttackUnit"
    };
    struct HQPoints {
        int x, y, points;
    };
    /// One section of a "getDataFromServer" reply, in reply order.
    struct DataSection {
        enum class Kind { Card, PlayerSide, HQ } kind;
        UnitList cards;
        int side = 0;
        std::vector<HQPoints> hqs;
    };

    Kind kind = Kind::Ignored;
    std::string name; // the name the message began with
    // getDataFromServer
    std::vector<DataSection> data;
    // WorldWarData
    WorldWarData worldWar;
    // getUnitsInServer
    UnitList units;
    // MoveUnit / ChangeUnitPath: empty value -> hasMove false
    bool hasMove = false;
    int unitID = 0;
    std::vector<Vec3i> path;
    // AttackUnit
    int attackerID = 0, targetID = 0, result = 0;

    std::optional<std::string> error;
    bool ok() const { return !error; }
};

/// The text between the first "<" and the next "<" or ">" ("" for NAME<>). Throws GameError when
/// the message holds no "<".
std::string parseMessageValue(const std::string& message);
/// Parses one message (without its line end). Never throws: faults set `error`.
ServerMessage parseServerMessage(const std::string& message);
/// A path of "a,b" points separated by `sep` (empty points skipped); the point a,b is the cell
/// (-b, -a, 0). Throws GameError on a malformed point.
std::vector<Vec3i> parsePath(const std::string& text, char sep);

} // namespace gv
