#pragma once
// Messages from the game server, parsed. Parsing is pure (no shared state) and runs on the receive
// thread; the parsed message is then applied on the frame thread (ServerAction::apply).
//
// A parse that meets a fault keeps what it read before it in the result and sets `error`; the
// receive loop applies that part and then ends the link. A message that passes a size limit
// (MessageLimits) is refused instead: `refused` is set, nothing of it is kept, and the link goes
// on. The parser reads the message through views: only the records' own strings are allocated.
#include "platform/core/game_error.hpp"
#include "platform/core/math.hpp"
#include "worldmap/model/Unit.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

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

/// What one message may hold; past a limit the message is refused whole.
struct MessageLimits {
    /// Records (cards, HQ records, units, unit cells) and path points in one message together.
    std::size_t maxRecords = 100000;
    /// Points in one path.
    std::size_t maxPathPoints = 10000;
};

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
    std::string_view name; // the name the message began with (a static text)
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
    /// The message passed a limit: it holds nothing and `error` says which limit.
    bool refused = false;
    bool ok() const { return !error; }
};

/// The second piece of the message split at every "<" and every ">": the text between the first
/// angle bracket and the next one ("" for NAME<>; "x" for NAME>x). Throws GameError when the
/// message holds no angle bracket at all.
std::string parseMessageValue(std::string_view message);
/// Parses one message (without its line end). Never throws: faults set `error`.
ServerMessage parseServerMessage(std::string_view message, const MessageLimits& limits = {});
/// The same into `out`, which is overwritten whole; the storage of its lists is reused, so a
/// stream of small messages parsed into the same values allocates nothing once warmed up.
void parseServerMessage(std::string_view message, const MessageLimits& limits, ServerMessage& out);
/// The message the server sends most, unit positions alone ("WorldWarData<unit{C_A_B_NA_NB:...}>",
/// every field a plain integer, nothing but that one section): appends its records to `cells`, as
/// parseServerMessage reads them, and returns true. False for every other message, with `cells`
/// as it was (parseServerMessage then says what the message holds).
bool parseUnitPositionsOnly(std::string_view message, std::size_t maxRecords, std::vector<WorldWarData::UnitCell>& cells);
/// A path of "a,b" points separated by `sep` (empty points skipped); the point a,b is the cell
/// (-b, -a, 0). Throws GameError on a malformed point, on a coordinate whose negation does not fit
/// in 32 bits, and on more than `maxPoints` points.
std::vector<Vec3i> parsePath(std::string_view text, char sep, std::size_t maxPoints = MessageLimits{}.maxPathPoints);

} // namespace gv
