#pragma once
// The properties of one tile type of the world map's tile set.
#include <cstdint>

namespace gv {

/// One object per tile type; a new one has every field 0 or false.
struct TileProperties {
    /// Column and row of a map cell that shows this tile type (set while the grid is filled).
    std::int32_t x = 0;
    std::int32_t y = 0;
    /// Movement factor of the terrain: a unit's step on a cell of this type is multiplied by it.
    std::int32_t flex_lv = 0;
    /// Read from the tile set and kept.
    float hit_rate = 0;
    /// A city: every cell that shows it gets an HQ.
    bool isHQ = false;
    /// The side this tile depicts as the owner of an HQ: 0 neutral, 1 Axis, 2 Allies.
    std::int32_t occupied = 0;
};

} // namespace gv
