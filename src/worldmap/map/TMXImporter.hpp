#pragma once
// Reads the world map's tile map (a TMX file with an external TSX tile set, both text resources),
// fills the tile grid, records every tile type's properties, creates one HQ per city cell and
// repaints the HQ cells in their owners' tiles each physics step.
//
// Cells: the map file's column c and row r (the server's coordinates) are the grid cell (-r, -c, 0).
#include "platform/components/render.hpp"
#include "platform/core/registry.hpp"
#include "platform/io/xml.hpp"
#include "worldmap/map/CustomTileBase.hpp"
#include "worldmap/map/HQ.hpp"
#include "worldmap/map/HQIndex.hpp"
#include "worldmap/map/TileProperties.hpp"

#include <memory>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace gv {

class TMXImporter : public Behaviour {
public:
    /// Resource path of the map file.
    std::string tmxFile = "DUVO/test4";
    /// Text of the tile set named by the map (after loading).
    std::string tsxFile;
    std::optional<XmlDocument> tsxDataDoc;
    /// The tile set's images by tile index; set with the scene.
    std::vector<std::shared_ptr<Sprite>> sprites;
    std::int32_t mapSizeX = 0;
    std::int32_t mapSizeY = 0;
    /// The layer's cell values, read once from the layer data; the cell (c, r) is entry
    /// c + mapSizeX * r. A value that did not parse holds BadCell and its error in badCells.
    std::vector<std::int32_t> cellStr;
    /// The tile grid among the child objects.
    TileGrid* tilemap = nullptr;
    CustomTileBase tile;
    std::vector<std::shared_ptr<TileProperties>> tileProperties;
    /// For each tile index used by the layer, the same object as in tileProperties (else null).
    std::vector<std::shared_ptr<TileProperties>> maptileProperties;
    /// The HQs in the order the grid fill meets their cells; null until loading has created it.
    /// The list does not change after loading, so any thread may read it then.
    std::shared_ptr<HQList> hqList;
    std::int32_t AxisTileIndex = 0;
    std::int32_t AlliesTileIndex = 0;
    std::int32_t NeutralTileIndex = 0;

    std::int32_t getMapSizeX() const { return mapSizeX; }
    std::int32_t getMapSizeY() const { return mapSizeY; }
    /// Grid cell (x, y, z) -> map-file position (c, r, 0) = (-y, -x, 0).
    static Vec3 maptoRealCoorindate(const Vec3i& mapCoord);
    /// Map-file position (c, r) -> grid cell (-r, -c, 0).
    static Vec3i realToMapCoordinate(const Vec2i& location) { return {-location.y, -location.x, 0}; }
    /// tileProperties[index]; null outside the table.
    TileProperties* GetTileProperties(int index) const;
    /// Properties of the tile shown at a grid cell; null for an empty cell or one outside the layer.
    TileProperties* GetTilePropertiesByCoord(const Vec3i& mapCoord) const;
    /// Sets the cell of the map-file position to the tile of a side (0, 1, 2; other values: no image).
    void setTileOnMap(const Vec2i& tileLocation, int tileIndex);
    /// Fills the grid from the layer.
    void updateScreen();
    /// The HQ at a map-file position; null if none (or before loading).
    std::shared_ptr<HQ> getHQbyCoord(int x, int y) const;
    /// hqList by position, made when the fill has finished (null before, or after a broken fill).
    std::shared_ptr<const HQIndex> hqIndex() const { return hqIndex_.load(); }
    bool loaded() const { return loaded_; }

    /// Loads the map (called at the first frame). Throws GameError on a missing resource, element or
    /// attribute, a value that does not parse, or a broken map; the steps done before stay done.
    void load();
    /// Reads the properties of every tile of the tile set.
    void setTileProperties();

    void start() override;
    void fixedUpdate() override;
    static void describe(Fields<TMXImporter>& f);

    /// Marks a cell whose text is not a tile number; the fill stops there with badCells' error.
    static constexpr std::int32_t BadCell = INT32_MIN;

private:
    /// The image of a side's tile (0 neutral, 1 Axis, 2 Allies); null for any other value.
    const std::shared_ptr<Sprite>& sideSprite(int side) const;
    /// Reads the first <data> element into cellStr: CSV as written by hand and by the map editor,
    /// or base64 (optionally zlib, gzip or zstd compressed) as the map editor also writes it.
    void readLayerData(const XmlElement& data);
    /// Why a cell's value is not a tile number (set only for cells holding BadCell).
    std::string badCellError(std::size_t slot) const;

    std::unordered_map<std::size_t, std::string> badCells;
    std::atomic<std::shared_ptr<const HQIndex>> hqIndex_;
    // What the last HQ repaint saw: the count of owner changes and the grid's version after it.
    std::uint64_t ownerChangesSeen_ = UINT64_MAX;
    std::uint64_t gridVersionSeen_ = UINT64_MAX;
    bool loaded_ = false;
};

} // namespace gv
