#pragma once
// The world map's unit record and its (unused) skill record. A Unit is created by the server link
// and owned by the lists that hold it (shared_ptr); one record may sit in the player's and the
// server's list at once. Equality and hashing use card_id alone.
//
// Threads: records are read and written on the frame thread only. The receive thread parses
// messages into fresh records and hands them over through the dispatcher (docs/threads.md).
#include "platform/core/math.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gv {

struct Skill {
    std::string name;
    std::int32_t weapon_region = 0;
    std::int32_t weapon_exp_region = 0;
    std::int32_t attackInterval = 0;
};

class Unit {
public:
    /// Position among the player's cards (the "Card" records), from 0; 0 in unit-list records.
    std::int32_t index = 0;
    /// The unit's identifier on the server; the key of equality and hashing.
    std::int32_t card_id = 0;
    /// The unit's nation; 4 is drawn mirrored on the map.
    std::int32_t country_id = 0;
    /// Name of the unit's image in the image database.
    std::string card_no;
    std::string card_name;
    /// Kilometres per hour.
    float speed = 0;
    std::int32_t currentHP = 0;
    std::int32_t baseHP = 0;
    std::vector<Skill> skills;
    /// Shooting point coordinates, "_"-separated.
    std::string cxStr;
    std::string cyStr;
    /// The unit's current tile-grid cell.
    std::int32_t currentXPos = 0;
    std::int32_t currentYPos = 0;
    /// The next cell on the unit's way, as the server last reported it.
    std::int32_t nextXPos = 0;
    std::int32_t nextYPos = 0;
    /// The path in tile-grid cells, first cell first.
    std::vector<Vec3i> pathPoint;
    /// Index in pathPoint of the cell reached last.
    std::int32_t currentPathIndex = 0;
    bool isCapturing = false;
    bool isPlayerUnit = false;

    /// The unit's cell in server coordinates: (-currentYPos, -currentXPos).
    Vec2i getRealPosition() const { return {-currentYPos, -currentXPos}; }
    bool getIsPlayerUnit() const { return isPlayerUnit; }
    void setIsPlayerUnit(bool v) { isPlayerUnit = v; }
    void setPathPoint(std::vector<Vec3i> path) { pathPoint = std::move(path); }

    bool Equals(const Unit& other) const { return card_id == other.card_id; }
    std::int32_t GetHashCode() const { return card_id; }
    bool operator==(const Unit& other) const { return Equals(other); }
};

using UnitList = std::vector<std::shared_ptr<Unit>>;

/// Whether the list holds a unit equal to `unit` (same card_id).
bool containsUnit(const UnitList& list, const Unit& unit);
/// Removes the first unit equal to `unit`; false when there is none.
bool removeUnit(UnitList& list, const Unit& unit);

} // namespace gv

template <>
struct std::hash<gv::Unit> {
    std::size_t operator()(const gv::Unit& u) const noexcept { return std::hash<std::int32_t>()(u.card_id); }
};
