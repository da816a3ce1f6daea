#pragma once
// The properties of the nine world-map terrain tiles in tile order, as the tile set (TSX) lists
// them: how hard a tile is to cross (flex_lv), how easily a unit on it is hit (hit_rate), and the
// city tiles with the side that holds them. The generator writes them; its test reads them back.
#include <vector>

namespace gvc {

struct TileProperty {
    const char* name;
    const char* value;
};

inline const std::vector<std::vector<TileProperty>>& tileProperties() {
    static const std::vector<std::vector<TileProperty>> props = {
        {{"flex_lv", "1"}, {"hit_rate", "0.9"}},
        {{"flex_lv", "2"}, {"hit_rate", "0.7"}},
        {{"flex_lv", "3"}, {"hit_rate", "0.6"}},
        {{"flex_lv", "4"}, {"hit_rate", "0.8"}},
        {{"flex_lv", "1"}, {"hit_rate", "1.0"}},
        {{"isCity", "true"}, {"flex_lv", "1"}},
        {{"occupied", "0"}, {"isCity", "false"}, {"flex_lv", "1"}},
        {{"occupied", "1"}, {"isCity", "false"}, {"flex_lv", "1"}},
        {{"occupied", "2"}, {"isCity", "false"}, {"flex_lv", "1"}},
    };
    return props;
}

} // namespace gvc
