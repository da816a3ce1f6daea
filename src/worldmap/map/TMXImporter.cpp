#include "worldmap/map/TMXImporter.hpp"

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/resources.hpp"
#include "platform/text.hpp"

namespace gv {

namespace {

std::string requireAttribute(const XmlElement& e, const std::string& name, const std::string& where) {
    auto v = e.attribute(name);
    if (!v) throw GameError(where + ": <" + e.name() + "> has no attribute \"" + name + "\"");
    return *v;
}

XmlElement requireElement(const XmlDocument& doc, const std::string& name, const std::string& where) {
    XmlElement e = doc.findFirst(name);
    if (!e) throw GameError(where + ": no <" + name + "> element");
    return e;
}

// The folder part of a resource path, with its trailing "/" ("DUVO/test4" -> "DUVO/").
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

Vec3 TMXImporter::maptoRealCoorindate(const Vec3i& mapCoord) {
    return {static_cast<float>(-mapCoord.y), static_cast<float>(-mapCoord.x), 0.0f};
}

TileProperties* TMXImporter::GetTileProperties(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= tileProperties.size()) return nullptr;
    return tileProperties[static_cast<std::size_t>(index)].get();
}

TileProperties* TMXImporter::GetTilePropertiesByCoord(const Vec3i& mapCoord) const {
    const Vec3 real = maptoRealCoorindate(mapCoord);
    if (real.x < 0 || real.y < 0 || real.x >= static_cast<float>(mapSizeX) || real.y >= static_cast<float>(mapSizeY))
        return nullptr;
    const auto slot = static_cast<std::size_t>(real.x + real.y * static_cast<float>(mapSizeX));
    if (slot >= cellStr.size()) return nullptr;
    std::int32_t v = 0;
    if (!tryParseInt(cellStr[slot], v) || v < 1) return nullptr;
    const auto k = static_cast<std::size_t>(v - 1);
    if (k >= maptileProperties.size()) return nullptr;
    return maptileProperties[k].get();
}

void TMXImporter::setTileOnMap(const Vec2i& tileLocation, int tileIndex) {
    if (!tilemap) return;
    int index = -1;
    switch (tileIndex) {
    case 0: index = NeutralTileIndex; break;
    case 1: index = AxisTileIndex; break;
    case 2: index = AlliesTileIndex; break;
    default: break;
    }
    CustomTileBase t;
    if (index >= 0 && static_cast<std::size_t>(index) < sprites.size()) t.sprite = sprites[static_cast<std::size_t>(index)];
    tilemap->setTile(realToMapCoordinate(tileLocation), t.getTileData());
}

std::shared_ptr<HQ> TMXImporter::getHQbyCoord(int x, int y) const {
    std::shared_ptr<HQList> list = hqList;
    if (!list) return nullptr;
    for (auto& hq : *list)
        if (hq->location.x == x && hq->location.y == y) return hq;
    return nullptr;
}

void TMXImporter::setTileProperties() {
    if (!tsxDataDoc) throw GameError("tile set not loaded");
    tileProperties.clear();
    const auto tiles = tsxDataDoc->findAll("tile");
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        auto props = std::make_shared<TileProperties>();
        tileProperties.push_back(props);
        const std::string where = "tile set, tile " + std::to_string(k);
        XmlElement container = tiles[k].firstChild();
        if (!container) throw GameError(where + ": <tile> has no property container");
        for (const XmlElement& p : container.children()) {
            const std::string name = requireAttribute(p, "name", where);
            const std::string value = requireAttribute(p, "value", where);
            try {
                if (name == "flex_lv") {
                    props->flex_lv = parseInt(value);
                } else if (name == "hit_rate") {
                    props->hit_rate = parseFloat(value);
                } else if (name == "isCity") {
                    props->isHQ = value == "true";
                } else if (name == "occupied") {
                    props->occupied = parseInt(value);
                    const auto idx = static_cast<std::int32_t>(k);
                    if (props->occupied == 2) AlliesTileIndex = idx;
                    else if (props->occupied == 1) AxisTileIndex = idx;
                    else if (props->occupied == 0) NeutralTileIndex = idx;
                }
            } catch (const GameError& e) {
                throw GameError(where + ", property " + name + ": " + e.what());
            }
        }
    }
}

void TMXImporter::load() {
    Resources& res = Engine::current().resources();
    // 1. The map file.
    auto tmxText = res.text(tmxFile);
    if (!tmxText) throw GameError("map file " + tmxFile + " not found");
    XmlDocument tmx = XmlDocument::parse(*tmxText);
    // 2. The tile set it names, beside it.
    XmlElement tileset = requireElement(tmx, "tileset", tmxFile);
    std::string source = requireAttribute(tileset, "source", tmxFile);
    const std::string tsxPath = folderOf(tmxFile) + source.substr(0, source.find('.'));
    auto tsxText = res.text(tsxPath);
    if (!tsxText) throw GameError("tile set " + tsxPath + " (named by " + tmxFile + ") not found");
    tsxFile = *tsxText;
    tsxDataDoc = XmlDocument::parse(tsxFile);
    // 3. Tile properties.
    setTileProperties();
    // 4. Layer size.
    XmlElement layer = requireElement(tmx, "layer", tmxFile);
    try {
        mapSizeX = parseInt(requireAttribute(layer, "width", tmxFile));
        mapSizeY = parseInt(requireAttribute(layer, "height", tmxFile));
    } catch (const GameError& e) {
        throw GameError(tmxFile + ": layer size: " + e.what());
    }
    // 5. Tables.
    maptileProperties.assign(tileProperties.size(), nullptr);
    hqList = std::make_shared<HQList>();
    // 6. Cell values.
    XmlElement data = requireElement(tmx, "data", tmxFile);
    cellStr = split(data.text(), ',');
    // 7. The grid among the child objects.
    tilemap = nullptr;
    for (Transform* child : transform().children())
        if ((tilemap = child->gameObject().getComponentInChildren<TileGrid>())) break;
    if (!tilemap) tilemap = gameObject().getComponent<TileGrid>();
    if (!tilemap) throw GameError(gameObject().name + ": no tile grid among the map's child objects");
    tile = CustomTileBase{};
    // 8. Fill.
    updateScreen();
    loaded_ = true;
}

void TMXImporter::updateScreen() {
    if (mapSizeX < 1) return;
    for (std::int32_t c = 0; c < mapSizeX; ++c) {
        for (std::int32_t r = 0; r < mapSizeY; ++r) {
            const std::string where = tmxFile + ": cell (" + std::to_string(c) + ", " + std::to_string(r) + ")";
            const auto slot = static_cast<std::size_t>(c) + static_cast<std::size_t>(mapSizeX) * static_cast<std::size_t>(r);
            if (slot >= cellStr.size())
                throw GameError(where + ": the layer data holds only " + std::to_string(cellStr.size()) + " values");
            std::int32_t v = 0;
            try {
                v = parseInt(cellStr[slot]);
            } catch (const GameError& e) {
                throw GameError(where + ": " + e.what());
            }
            if (v < 1) continue;
            const auto k = static_cast<std::size_t>(v - 1);
            if (k >= sprites.size() || !sprites[k])
                throw GameError(where + ": tile index " + std::to_string(k) + " has no image (" +
                                std::to_string(sprites.size()) + " images)");
            if (k >= tileProperties.size())
                throw GameError(where + ": tile index " + std::to_string(k) + " is not in the tile set (" +
                                std::to_string(tileProperties.size()) + " tiles)");
            const Vec3i cell{-r, -c, 0};
            tile.sprite = sprites[k];
            tilemap->setTile(cell, tile.getTileData());
            maptileProperties[k] = tileProperties[k];
            maptileProperties[k]->x = c;
            maptileProperties[k]->y = r;
            if (maptileProperties[k]->isHQ)
                hqList->push_back(std::make_shared<HQ>(HQ::Side::NONE, Vec2i{c, r}, tilemap->cellToWorld(cell)));
        }
    }
}

void TMXImporter::start() {
    try {
        load();
    } catch (const std::exception& e) {
        Log::error("TMXImporter: loading " + tmxFile + " failed: " + e.what());
    }
}

void TMXImporter::fixedUpdate() {
    std::shared_ptr<HQList> list = hqList;
    if (!list) return;
    for (auto& hq : *list) setTileOnMap(hq->location, static_cast<int>(hq->occupied.load()));
}

void TMXImporter::describe(Fields<TMXImporter>& f) {
    f.add("tmxFile", &TMXImporter::tmxFile).add("sprites", &TMXImporter::sprites);
}

GV_REGISTER_COMPONENT(TMXImporter)

} // namespace gv
