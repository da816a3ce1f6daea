#include "worldmap/map/TMXImporter.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/compression.hpp"
#include "platform/io/resources.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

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

// The resource path of the tile set that a map names: the source is relative to the map's folder
// and may lead through folders ("tiles.tsx", "sets/terrain.tsx", "../shared/terrain.tsx"); its file
// name up to the first "." names the tile set.
std::string tileSetPath(const std::string& mapPath, const std::string& source) {
    // A leading "/" has to be refused here: joined to the folder it would leave an empty part,
    // which the loop below drops, and "/a.tsx" would quietly be read as "DUVO/a".
    if (!source.empty() && (source.front() == '/' || source.find(':') != std::string::npos || source.find('\\') != std::string::npos))
        throw GameError(mapPath + ": the tile set source \"" + source + "\" is not a path relative to the map");
    const std::string joined = folderOf(mapPath) + source;
    std::vector<std::string> parts = split(joined, '/');
    const std::string fileName = parts.back();
    parts.pop_back();
    // Works as a stack. For the map "DUVO/test4" and the source "../shared/terrain.tsx", "DUVO" is
    // pushed, ".." pops it and "shared" is pushed, so the result is "shared/terrain". A ".." on an
    // empty stack would climb above the root and throws.
    std::vector<std::string> folders;
    for (const std::string& p : parts) {
        if (p.empty() || p == ".") continue;
        if (p == "..") {
            if (folders.empty())
                throw GameError(mapPath + ": the tile set source \"" + source + "\" leads out of the content");
            folders.pop_back();
            continue;
        }
        folders.push_back(p);
    }
    std::string path;
    for (const std::string& f : folders) path += f + "/";
    // Without a "." in the name, find gives npos and substr keeps the whole name.
    return path + fileName.substr(0, fileName.find('.'));
}

} // namespace

Vec3 TMXImporter::maptoRealCoorindate(const Vec3i& mapCoord) {
    // The axes are swapped as well as negated: grid cell (-3, -7, 0) is column 7, row 3.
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
    // The layer text may hold fewer values than its declared size, so being inside the map does
    // not prove that the slot exists.
    if (slot >= cellStr.size()) return nullptr;
    const std::int32_t v = cellStr[slot];
    if (v < 1) return nullptr; // also a value that did not parse
    // Cell values count from 1 because 0 means empty: value 1 is tile index 0.
    const auto k = static_cast<std::size_t>(v - 1);
    if (k >= maptileProperties.size()) return nullptr;
    // The entry is still null for a tile type that the fill has not met, for instance after a fill
    // that broke off.
    return maptileProperties[k].get();
}

const std::shared_ptr<Sprite>& TMXImporter::sideSprite(int side) const {
    // The function returns a reference, so "no image" needs a null pointer that outlives the call.
    static const std::shared_ptr<Sprite> none;
    int index = -1;
    switch (side) {
    case 0: index = NeutralTileIndex; break;
    case 1: index = AxisTileIndex; break;
    case 2: index = AlliesTileIndex; break;
    default: break;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= sprites.size()) return none;
    return sprites[static_cast<std::size_t>(index)];
}

void TMXImporter::setTileOnMap(const Vec2i& tileLocation, int tileIndex) {
    if (!tilemap) return;
    CustomTileBase t;
    t.sprite = sideSprite(tileIndex);
    tilemap->setTile(realToMapCoordinate(tileLocation), t.getTileData());
}

std::shared_ptr<HQ> TMXImporter::getHQbyCoord(int x, int y) const {
    std::shared_ptr<HQList> list = hqList;
    if (!list) return nullptr;
    // The index is used only if it was built from this very list at its present size. While a fill
    // is running there is none, and the scan below answers instead; both give the first HQ of the
    // list at the position.
    if (auto index = hqIndex_.load(); index && index->describes(list)) return index->find(x, y);
    for (auto& hq : *list)
        if (hq->location.x == x && hq->location.y == y) return hq;
    return nullptr;
}

void TMXImporter::setTileProperties() {
    if (!tsxDataDoc) throw GameError("tile set not loaded");
    tileProperties.clear();
    const auto tiles = tsxDataDoc->findAll("tile");
    // A tile's index is its place among the <tile> elements of the document; no id attribute is
    // read. Images and cell values must therefore follow the same order.
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        auto props = std::make_shared<TileProperties>();
        tileProperties.push_back(props);
        const std::string where = "tile set, tile " + std::to_string(k);
        // The first child is taken as the container whatever its name is.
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
                    // If several tiles carry the same side, the last one in the document becomes
                    // that side's tile. A tile without this property leaves the three indices
                    // alone.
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
    const std::string tsxPath = tileSetPath(tmxFile, source);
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
    // The old index is dropped before the new list is made, so hqIndex() stays null until the fill
    // has finished.
    hqIndex_.store(nullptr);
    hqList = std::make_shared<HQList>();
    // 6. Cell values.
    XmlElement data = requireElement(tmx, "data", tmxFile);
    readLayerData(data);
    // 7. The grid among the child objects.
    tilemap = nullptr;
    // The first child with a grid anywhere below it wins; the map object's own grid is only the
    // fallback.
    for (Transform* child : transform().children())
        if ((tilemap = child->gameObject().getComponentInChildren<TileGrid>())) break;
    if (!tilemap) tilemap = gameObject().getComponent<TileGrid>();
    if (!tilemap) throw GameError(gameObject().name + ": no tile grid among the map's child objects");
    tile = CustomTileBase{};
    // 8. Fill.
    updateScreen();
    // Reached only if no step threw, so a first load that fails leaves loaded() false.
    loaded_ = true;
}

void TMXImporter::readLayerData(const XmlElement& data) {
    cellStr.clear();
    badCells.clear();
    std::string scratch;
    const std::string_view text = data.text(scratch);
    // A missing encoding attribute, or one with any value other than base64, is read as CSV.
    if (data.attribute("encoding").value_or("") != "base64") {
        // CSV: the values between commas; blanks and line breaks around a value are allowed.
        // Every value but the last takes at least two characters, which bounds what a layer
        // size can make us reserve.
        const std::int64_t declared = static_cast<std::int64_t>(std::max(mapSizeX, 0)) * std::max(mapSizeY, 0);
        // For example, "1,2,3,4,5" has 9 characters, so at most 9 / 2 + 1 = 5 entries are reserved
        // even if the layer claims millions.
        cellStr.reserve(static_cast<std::size_t>(std::min<std::int64_t>(declared, static_cast<std::int64_t>(text.size() / 2 + 1))));
        // One pass: the common value (digits, perhaps after a line break) is read as it is met;
        // anything else goes through the integer reading every number of the map file gets.
        const std::size_t n = text.size();
        std::size_t i = 0;
        for (;;) {
            std::size_t j = i;
            while (j < n && (text[j] == '\n' || text[j] == ' ' || text[j] == '\r' || text[j] == '\t')) ++j;
            std::int32_t v = 0;
            std::size_t digits = 0;
            // Nine digits at most, since 999999999 fits in 32 bits and v cannot overflow. With a
            // tenth digit the loop stops on a character that is not a comma, and the value takes
            // the general path.
            for (; j < n && digits < 9 && text[j] >= '0' && text[j] <= '9'; ++j, ++digits) v = v * 10 + (text[j] - '0');
            if (digits == 0 || (j < n && text[j] != ',')) {
                // The piece starts again at i, not at j, so that the general reading sees the
                // whole value with its blanks and sign.
                j = std::min(text.find(',', i), n);
                const std::string_view piece = text.substr(i, j - i);
                if (!tryParseInt(piece, v)) {
                    try {
                        // Called only for the error text it throws, which tryParseInt does not
                        // give.
                        parseInt(piece);
                    } catch (const GameError& e) {
                        badCells.emplace(cellStr.size(), e.what());
                    }
                    // The cell still takes its slot; leaving it out would shift every later value
                    // by one cell.
                    v = BadCell;
                }
            }
            cellStr.push_back(v);
            if (j >= n) break;
            // After a comma at the very end, as in "1,2,", i equals n and one more, empty piece is
            // read. It lands in a slot past a two-cell layer, which the fill does not visit.
            i = j + 1;
        }
        return;
    }
    // Base64: 32-bit little-endian tile numbers, possibly compressed. Only the layer's cells are
    // unpacked, so the declared size bounds the memory a small file can claim.
    const std::int64_t cells = static_cast<std::int64_t>(std::max(mapSizeX, 0)) * std::max(mapSizeY, 0);
    if (cells > TileGrid::MaxCells)
        throw GameError(tmxFile + ": a layer of " + std::to_string(mapSizeX) + " x " + std::to_string(mapSizeY) +
                        " cells is larger than the map can hold");
    std::vector<std::uint8_t> bytes;
    try {
        const Compression kind = compressionNamed(data.attribute("compression").value_or(""));
        bytes = decompress(kind, decodeBase64(text), static_cast<std::size_t>(cells) * 4);
    } catch (const GameError& e) {
        throw GameError(tmxFile + ": layer data: " + e.what());
    }
    if (bytes.size() % 4 != 0)
        throw GameError(tmxFile + ": layer data: " + std::to_string(bytes.size()) + " bytes are not a whole number of cells");
    // Data shorter than the layer is accepted here; the fill throws at the first cell that has no
    // value.
    cellStr.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < cellStr.size(); ++i) {
        // Lowest byte first: the bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513. The unsigned type keeps
        // the shift by 24 out of a sign bit.
        const std::uint32_t gid = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
                                  std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
        // Cast to a signed number, such a value would turn negative and the fill would pass over
        // it as empty; BadCell makes the fill stop instead.
        if (gid > static_cast<std::uint32_t>(INT32_MAX)) {
            // The editor keeps flips in the top bits; the map has no flipped tiles.
            badCells.emplace(i, "tile number " + std::to_string(gid) + " is flipped or out of range");
            cellStr[i] = BadCell;
        } else {
            cellStr[i] = static_cast<std::int32_t>(gid);
        }
    }
}

std::string TMXImporter::badCellError(std::size_t slot) const {
    auto it = badCells.find(slot);
    return it == badCells.end() ? std::string() : it->second;
}

void TMXImporter::updateScreen() {
    if (mapSizeX < 1) return;
    auto where = [this](std::int32_t c, std::int32_t r) {
        return tmxFile + ": cell (" + std::to_string(c) + ", " + std::to_string(r) + ")";
    };
    // A layer given in full is filled into a grid sized for it at once.
    const std::int64_t area = static_cast<std::int64_t>(mapSizeX) * mapSizeY;
    if (mapSizeY >= 1 && area <= static_cast<std::int64_t>(cellStr.size()) && area <= TileGrid::MaxCells)
        tilemap->reserve({-(mapSizeY - 1), -(mapSizeX - 1), 0, 0});
    // The grid data of each tile index, made from `tile` the first time the index is met.
    std::vector<TileData> shownFor(sprites.size());
    std::vector<bool> made(sprites.size(), false);
    // The cells are visited column by column, but the layer holds them row after row: a whole
    // layer is first copied column by column, in blocks that stay in the cache, so the fill reads
    // it in order (read across the rows, a large map missed the cache at every cell and its load
    // grew faster than its cells).
    std::vector<std::int32_t> byColumn;
    if (mapSizeY >= 1 && area <= static_cast<std::int64_t>(cellStr.size())) {
        byColumn.resize(static_cast<std::size_t>(area));
        constexpr std::int32_t kBlock = 64;
        const auto X = static_cast<std::size_t>(mapSizeX), Y = static_cast<std::size_t>(mapSizeY);
        for (std::size_t r0 = 0; r0 < Y; r0 += kBlock)
            for (std::size_t c0 = 0; c0 < X; c0 += kBlock)
                for (std::size_t r = r0; r < std::min(Y, r0 + kBlock); ++r)
                    for (std::size_t c = c0; c < std::min(X, c0 + kBlock); ++c) byColumn[c * Y + r] = cellStr[c + X * r];
    }
    for (std::int32_t c = 0; c < mapSizeX; ++c) {
        for (std::int32_t r = 0; r < mapSizeY; ++r) {
            const auto slot = static_cast<std::size_t>(c) + static_cast<std::size_t>(mapSizeX) * static_cast<std::size_t>(r);
            if (slot >= cellStr.size())
                throw GameError(where(c, r) + ": the layer data holds only " + std::to_string(cellStr.size()) + " values");
            const std::int32_t v = byColumn.empty()
                                       ? cellStr[slot]
                                       : byColumn[static_cast<std::size_t>(c) * static_cast<std::size_t>(mapSizeY) + static_cast<std::size_t>(r)];
            if (v == BadCell) {
                const std::string error = badCellError(slot);
                if (!error.empty()) throw GameError(where(c, r) + ": " + error);
            }
            if (v < 1) continue;
            const auto k = static_cast<std::size_t>(v - 1);
            if (k >= sprites.size() || !sprites[k])
                throw GameError(where(c, r) + ": tile index " + std::to_string(k) + " has no image (" +
                                std::to_string(sprites.size()) + " images)");
            if (k >= tileProperties.size())
                throw GameError(where(c, r) + ": tile index " + std::to_string(k) + " is not in the tile set (" +
                                std::to_string(tileProperties.size()) + " tiles)");
            const Vec3i cell{-r, -c, 0};
            if (!made[k]) {
                tile.sprite = sprites[k];
                shownFor[k] = tile.getTileData();
                made[k] = true;
            }
            tilemap->setTile(cell, shownFor[k]);
            if (maptileProperties[k] != tileProperties[k]) maptileProperties[k] = tileProperties[k];
            TileProperties& props = *maptileProperties[k];
            props.x = c;
            props.y = r;
            if (props.isHQ)
                hqList->push_back(std::make_shared<HQ>(HQ::Side::NONE, Vec2i{c, r}, tilemap->cellToWorld(cell)));
        }
    }
    hqIndex_.store(std::make_shared<const HQIndex>(hqList));
}

void TMXImporter::start() {
    try {
        load();
    } catch (const std::exception& e) {
        // The error ends here and the scene goes on with whatever the finished steps left behind,
        // so callers must expect a null list, a null grid or a partly filled map.
        Log::error("TMXImporter: loading " + tmxFile + " failed: " + e.what());
    }
}

void TMXImporter::fixedUpdate() {
    std::shared_ptr<HQList> list = hqList;
    if (!list || !tilemap) return;
    // Each HQ cell shows its owner's tile. Nothing to do while no owner has changed and nobody has
    // set a cell since the last repaint; otherwise a cell that already shows its owner's tile is
    // left as it is. So a step costs what changed, not the number of HQs.
    const std::uint64_t changes = HQ::Owner::changes(); // before reading the owners
    // Either a changed owner or a changed grid is enough to go on. Both remembered values start at
    // UINT64_MAX, so the first step after loading does not match and checks every HQ.
    if (changes == ownerChangesSeen_ && tilemap->version() == gridVersionSeen_) return;
    for (auto& hq : *list) {
        const int side = static_cast<int>(hq->occupied.load());
        const TileData* shown = tilemap->getTile(realToMapCoordinate(hq->location));
        // The colour is compared too, so a cell with the right image but a tint is set again with
        // the default one.
        if (shown && shown->sprite == sideSprite(side) && shown->color == Color{}) continue;
        setTileOnMap(hq->location, side);
    }
    // Stores the count read before the loop: if it was 5 then and an owner changes during the
    // loop, the next step finds 6 and repaints again.
    ownerChangesSeen_ = changes;
    // Read after the loop so that the cells just set here do not count as a change at the next
    // step.
    gridVersionSeen_ = tilemap->version();
}

void TMXImporter::describe(Fields<TMXImporter>& f) {
    f.add("tmxFile", &TMXImporter::tmxFile).add("sprites", &TMXImporter::sprites);
}

} // namespace gv
