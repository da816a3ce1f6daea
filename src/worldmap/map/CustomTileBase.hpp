#pragma once
// The tile type that the world map sets on its grid cells: one sprite, the grid's defaults otherwise.
#include "platform/components/render.hpp"

#include <memory>

namespace gv {

class CustomTileBase {
public:
    /// The image the tile shows (null: the cell shows nothing).
    std::shared_ptr<Sprite> sprite;

    /// What a grid cell copies when this tile is set on it.
    TileData getTileData() const {
        TileData d;
        d.sprite = sprite;
        return d;
    }
};

} // namespace gv
