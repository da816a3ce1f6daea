// Tile map import: the TMX/TSX subset, the grid fill, tile properties, HQs per city cell, the HQ
// repaint, cell conversions, and broken maps.
#include "support/MapEncoding.hpp"
#include "worldmap/map/MapHarness.hpp"

#include <zlib.h>
#include <zstd.h>

#include <fstream>
#include <sstream>

namespace gv::test {
namespace {

// The InlineMap constructor already runs the frame that loads the map, so the checks can start at
// once. The fill goes down one column before it starts the next: of the cities at (2, 0) and (0,
// 1), the one in column 0 becomes the first HQ, although the CSV text names the other one first.
TEST(TileMapImport, SmallMapFillsTheGridRecordsPropertiesAndMakesHQsInColumnOrder) {
    // 3 columns x 2 rows; row 0: empty, plains, city; row 1: city, forest, plains.
    InlineMap m(tmx(3, 2, "0,1,3,\n3,2,1"), sampleTileSet());
    // This has to stop the test on failure, because the lines below dereference what loading
    // creates. The streamed text puts the first logged error into the failure message.
    ASSERT_TRUE(m.importer->loaded()) << (m.log.errors().empty() ? "" : m.log.errors()[0]);
    EXPECT_EQ(m.importer->getMapSizeX(), 3);
    EXPECT_EQ(m.importer->getMapSizeY(), 2);
    // Map-file (c, r) is the grid cell (-r, -c).
    EXPECT_EQ(m.grid->getTile({0, 0, 0}), nullptr);             // (0, 0): value 0, empty
    EXPECT_EQ(m.shownAt({0, -1, 0}), m.sprite(0).get());        // (1, 0): value 1 -> sprites[0]
    EXPECT_EQ(m.shownAt({-1, -1, 0}), m.sprite(1).get());       // (1, 1): forest
    EXPECT_EQ(m.importer->GetTilePropertiesByCoord({0, 0, 0}), nullptr);
    TileProperties* plains = m.importer->GetTilePropertiesByCoord({0, -1, 0});
    ASSERT_TRUE(plains);
    // Both look-ups give the same object, not equal copies. A change made through a cell's pointer
    // therefore reaches the tile set's entry as well.
    EXPECT_EQ(plains, m.importer->GetTileProperties(0));
    EXPECT_EQ(plains->flex_lv, 1);
    EXPECT_FLOAT_EQ(plains->hit_rate, 0.5f);
    EXPECT_EQ(m.importer->GetTilePropertiesByCoord({-1, -1, 0})->flex_lv, 2);
    // Unused tile indices keep empty slots.
    EXPECT_EQ(m.importer->maptileProperties.size(), 7u);
    // The list has one slot for each of the seven tiles in the set. Cell values 1, 2 and 3 use the
    // indices 0, 1 and 2, so slot 3 stays null, and code that walks the list has to check for
    // that.
    EXPECT_EQ(m.importer->maptileProperties[3], nullptr);
    // Outside the layer: no properties.
    for (Vec3i outside : {Vec3i{1, 0, 0}, Vec3i{0, 1, 0}, Vec3i{-2, 0, 0}, Vec3i{0, -3, 0}})
        EXPECT_EQ(m.importer->GetTilePropertiesByCoord(outside), nullptr);

    // Two city cells of one tile type: two HQs, column 0 first.
    ASSERT_TRUE(m.importer->hqList);
    ASSERT_EQ(m.importer->hqList->size(), 2u);
    const HQ& first = *(*m.importer->hqList)[0];
    const HQ& second = *(*m.importer->hqList)[1];
    EXPECT_EQ(first.location, Vec2i(0, 1));
    EXPECT_EQ(second.location, Vec2i(2, 0));
    // Map-file (0, 1) is column 0, row 1, so its grid cell is (-1, 0): the row comes first and
    // both signs flip.
    EXPECT_EQ(first.mapLocation, m.grid->cellToWorld({-1, 0, 0}));
    EXPECT_EQ(first.occupied.load(), HQ::Side::NONE);
    EXPECT_EQ(first.currentOccupyPoint.load(), 30000);
    EXPECT_TRUE(first.TextTemplate);
    // From the first physics step on, an HQ cell shows its owner's tile (neutral at first).
    EXPECT_EQ(m.importer->NeutralTileIndex, 3);
    // The side indices come from the "occupied" values in the tile set. No cell of this layer uses
    // tiles 3, 4 or 5, yet all three are found.
    EXPECT_EQ(m.importer->AxisTileIndex, 4);
    EXPECT_EQ(m.importer->AlliesTileIndex, 5);
    m.engine.runFrames(2);
    EXPECT_EQ(m.shownAt({-1, 0, 0}), m.sprite(3).get());
    (*m.importer->hqList)[0]->occupied = HQ::Side::ALLIES;
    (*m.importer->hqList)[1]->occupied = HQ::Side::AXIS;
    // Only the HQs' owners were changed, no cell was set. The frames give the importer a physics
    // step in which it reads the owners and repaints the cells.
    m.engine.runFrames(2);
    EXPECT_EQ(m.shownAt({-1, 0, 0}), m.sprite(5).get());
    EXPECT_EQ(m.shownAt({0, -2, 0}), m.sprite(4).get());
    EXPECT_EQ(m.importer->getHQbyCoord(2, 0), (*m.importer->hqList)[1]);
    EXPECT_EQ(m.importer->getHQbyCoord(1, 0), nullptr);
    EXPECT_FALSE(m.log.hasError("TMXImporter"));
}

// The grid's version serves as a counter of cell changes here, which shows repaints that set the
// same image again and that a look at the cells would miss.
TEST(TileMapImport, HqCellsAreRepaintedOnlyWhereTheShownTileIsNotTheOwners) {
    InlineMap m(tmx(3, 1, "3,1,3"), sampleTileSet());
    ASSERT_TRUE(m.importer->loaded());
    m.engine.runFrames(2);
    ASSERT_EQ(m.shownAt({0, 0, 0}), m.sprite(3).get());
    // Steps with no owner change set no cell.
    const auto quiet = m.grid->version();
    // The version was taken after the first neutral paint. Several further steps must leave it as
    // it is, so the repaint has to compare before it sets a cell.
    m.engine.runFrames(5);
    EXPECT_EQ(m.grid->version(), quiet);
    // An owner change repaints that HQ's cell once.
    (*m.importer->hqList)[1]->occupied = HQ::Side::AXIS;
    m.engine.runFrames(3);
    EXPECT_EQ(m.shownAt({0, -2, 0}), m.sprite(4).get());
    EXPECT_EQ(m.shownAt({0, 0, 0}), m.sprite(3).get());
    // Two HQs exist but one changed its owner, so the version grows by exactly 1. Repainting both
    // cells, or the same cell at each of the three frames, would raise it further.
    EXPECT_EQ(m.grid->version(), quiet + 1);
    // A cell painted over by someone else shows its owner's tile again at the next step.
    m.importer->setTileOnMap({0, 0}, 2);
    // Side 2 put tile 5 on a cell whose HQ is still neutral. The repaint compares with the tile
    // actually shown, not with a remembered owner, so it notices this and brings tile 3 back.
    m.engine.runFrames(2);
    EXPECT_EQ(m.shownAt({0, 0, 0}), m.sprite(3).get());
}

TEST(TileMapImport, HqLookUpByPositionOnAMapWithManyHqs) {
    // 30 x 20 with a city wherever (c + r) % 3 == 0.
    std::string csv;
    // The text holds all 600 values without a line break, so rows follow from the layer's width
    // alone. The last value gets no comma, which would otherwise start a 601st, empty entry.
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 30; ++c) csv += std::string((c + r) % 3 == 0 ? "3" : "1") + (r == 19 && c == 29 ? "" : ",");
    InlineMap m(tmx(30, 20, csv), sampleTileSet());
    ASSERT_TRUE(m.importer->loaded());
    // Each row of 30 cells has 10 cities, whatever its offset, and 20 rows make 200.
    ASSERT_EQ(m.importer->hqList->size(), 200u);
    // Both loops run one step past each edge. A position such as (-1, 5) or (30, 5) must give null
    // and must not slip into a neighbouring row or column.
    for (int c = -1; c <= 30; ++c)
        for (int r = -1; r <= 20; ++r) {
            const auto hq = m.importer->getHQbyCoord(c, r);
            // The bounds are tested before the remainder, so positions off the map count as no
            // city even where their sum is divisible by 3, as at (-1, 1).
            const bool city = c >= 0 && c < 30 && r >= 0 && r < 20 && (c + r) % 3 == 0;
            ASSERT_EQ(hq != nullptr, city) << c << ", " << r;
            if (hq) {
                EXPECT_EQ(hq->location, Vec2i(c, r));
            }
        }
    // The list is the truth: an HQ added to it later is found too.
    auto extra = std::make_shared<HQ>(HQ::Side::AXIS, Vec2i{1, 0}, Vec3{});
    // Position (1, 0) is plains, since 1 % 3 is not 0, so the loop above found nothing there. A
    // look-up that relied on an index built once at load would miss this entry. The older HQs must
    // still be found afterwards.
    m.importer->hqList->push_back(extra);
    EXPECT_EQ(m.importer->getHQbyCoord(1, 0), extra);
    EXPECT_EQ(m.importer->getHQbyCoord(0, 0), (*m.importer->hqList)[0]);
}

TEST(TileMapImport, TileSetEdgeCases) {
    // No "occupied" anywhere: all side indices 0, so an HQ cell shows tile 0's image. "True" is
    // not a city. An empty property container still takes its index; the highest index wins when
    // two tiles carry the same owner.
    InlineMap m(tmx(4, 1, "1,2,3,4"),
                tsx({prop("flex_lv", "1"), prop("isCity", "True"), prop("isCity", "true"), ""}));
    ASSERT_TRUE(m.importer->loaded());
    ASSERT_EQ(m.importer->tileProperties.size(), 4u);
    // The value is compared with its case, so only the lower-case "true" makes a city. That leaves
    // one HQ on this map, in column 2.
    EXPECT_FALSE(m.importer->GetTileProperties(1)->isHQ);
    const TileProperties& blank = *m.importer->GetTileProperties(3);
    EXPECT_EQ(blank.flex_lv, 0);
    EXPECT_EQ(blank.occupied, 0);
    EXPECT_FALSE(blank.isHQ);
    EXPECT_EQ(blank.x, 3); // set by the fill: column 3, row 0
    EXPECT_EQ(m.importer->NeutralTileIndex, 0);
    ASSERT_EQ(m.importer->hqList->size(), 1u);
    m.engine.runFrames(2);
    // Tile 2 was drawn here by the fill. With the neutral index left at 0, the repaint replaces it
    // with the image of tile 0.
    EXPECT_EQ(m.shownAt({0, -2, 0}), m.sprite(0).get());

    // The layer uses tile 0 only, yet the Axis index becomes 1, as the whole tile set is scanned
    // and a later match replaces an earlier one. The value 7 belongs to no side: it is kept in the
    // tile's properties and sets no index.
    InlineMap twice(tmx(1, 1, "1"), tsx({prop("occupied", "1"), prop("occupied", "1"), prop("occupied", "7")}));
    EXPECT_EQ(twice.importer->AxisTileIndex, 1);
    EXPECT_EQ(twice.importer->NeutralTileIndex, 0);
    EXPECT_EQ(twice.importer->GetTileProperties(2)->occupied, 7);
}

// The two conversions undo each other: grid (x, y) is map-file column -y and row -x. The test uses
// 3 and 5 because two equal numbers would hide swapped axes.
TEST(TileMapImport, CellConversionsAndSideTiles) {
    EXPECT_EQ(TMXImporter::maptoRealCoorindate({-5, -3, 0}), Vec3(3, 5, 0));
    EXPECT_EQ(TMXImporter::realToMapCoordinate({3, 5}), Vec3i(-5, -3, 0));

    InlineMap m(tmx(6, 6, "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"), sampleTileSet());
    ASSERT_TRUE(m.importer->loaded());
    struct Case {
        int side;
        int tileIndex; // -1: no image
    };
    // Sides 0, 1 and 2 lead to tiles 3, 4 and 5 of the sample set. The values 3 and -1 lie just
    // outside the known sides.
    for (Case c : {Case{0, 3}, Case{1, 4}, Case{2, 5}, Case{3, -1}, Case{-1, -1}}) {
        m.importer->setTileOnMap({3, 5}, c.side);
        const TileData* t = m.grid->getTile({-5, -3, 0});
        // An unknown side still puts a tile in the cell, only one without an image. The test asks
        // the grid itself, because shownAt returns null both for a missing tile and for a tile
        // without an image.
        ASSERT_TRUE(t) << "side " << c.side;
        EXPECT_EQ(t->sprite.get(), c.tileIndex < 0 ? nullptr : m.sprite(c.tileIndex).get()) << "side " << c.side;
    }
}

// The cases show how far loading gets. The tile set and the layer size are read before the HQ list
// is created, and the layer data after it, so errors in the data leave a list behind. Cells set
// before a bad one stay in the grid.
TEST(TileMapImport, BrokenMapsStopLoadingWithAClearError) {
    struct Case {
        const char* what;
        std::string tmxText, tsxText;
        // How many images the importer gets. With 2 of them only the indices 0 and 1 can be shown,
        // so the cell value 3, which is index 2, fails although the tile set knows that tile.
        int sprites;
        const char* error;  // fragment of the logged error
        bool hqListExists;  // whether loading got as far as creating the HQ list
        int cellsFilled;    // cells set before the failure
    };
    const std::string ts = sampleTileSet();
    // The filled counts follow from the column order. For the values 1,1,1 in a 2 x 2 layer the
    // cells (0, 0), (0, 1) and (1, 0) take the entries 0, 2 and 1, then (1, 1) asks for entry 3,
    // which does not exist: three cells are filled.
    const Case cases[] = {
        {"not XML", "<map><layer", ts, 9, "DUVO/m", false, 0},
        {"no tileset", "<map><layer width=\"1\" height=\"1\"><data>1</data></layer></map>", ts, 9, "<tileset>", false, 0},
        {"tile set missing", tmx(1, 1, "1", "other.tsx"), ts, 9, "DUVO/other", false, 0},
        {"no layer width", "<map><tileset source=\"tiles.tsx\"/><layer height=\"1\"><data>1</data></layer></map>", ts, 9,
         "width", false, 0},
        {"width not a number", "<map><tileset source=\"tiles.tsx\"/><layer width=\"x\" height=\"1\"><data>1</data></layer></map>", ts, 9,
         "layer size", false, 0},
        {"no data", "<map><tileset source=\"tiles.tsx\"/><layer width=\"1\" height=\"1\"/></map>", ts, 9, "<data>", true, 0},
        {"cell not a number", tmx(2, 1, "1,a"), ts, 9, "cell (1, 0)", true, 1},
        {"too few cells", tmx(2, 2, "1,1,1"), ts, 9, "cell (1, 1)", true, 3},
        {"tile index without image", tmx(2, 1, "1,3"), ts, 2, "cell (1, 0): tile index 2 has no image", true, 1},
        {"tile index not in tile set", tmx(2, 1, "1,9"), ts, 9, "tile index 8 is not in the tile set", true, 1},
        {"tile without property container", tmx(1, 1, "1"), "<tileset><tile id=\"0\"/></tileset>", 9,
         "no property container", false, 0},
        {"property without value", tmx(1, 1, "1"), tsx({"<property name=\"flex_lv\"/>"}), 9, "\"value\"", false, 0},
        {"flex_lv not a number", tmx(1, 1, "1"), tsx({prop("flex_lv", "fast")}), 9, "flex_lv", false, 0},
    };
    for (const Case& c : cases) {
        InlineMap m(c.tmxText, c.tsxText, c.sprites);
        EXPECT_FALSE(m.importer->loaded()) << c.what;
        EXPECT_TRUE(m.log.hasError(c.error)) << c.what << ": " << (m.log.errors().empty() ? "no error" : m.log.errors()[0]);
        EXPECT_EQ(static_cast<bool>(m.importer->hqList), c.hqListExists) << c.what;
        EXPECT_EQ(static_cast<int>(m.grid->tileCount()), c.cellsFilled) << c.what;
        m.engine.runFrames(2); // the repaint copes with a map that did not load
    }
}

TEST(TileMapImport, SampleMapOfTheWorldMapScene) {
    RealMap w;
    TMXImporter& tmxImp = w.importer();
    ASSERT_TRUE(tmxImp.loaded()) << (w.log.errors().empty() ? "" : w.log.errors()[0]);
    EXPECT_EQ(tmxImp.getMapSizeX(), 48);
    EXPECT_EQ(tmxImp.getMapSizeY(), 32);
    // 48 x 32 gives 1536 tiles, so the sample layer has no empty cell.
    EXPECT_EQ(w.grid().tileCount(), 48u * 32u);
    // The HQs are the city cells listed by the content tool, in column-major order.
    std::ifstream in(GV_GEN_DIR "/resources/DUVO/test4_hqs.txt");
    std::vector<Vec2i> expected;
    for (std::string line; std::getline(in, line);) {
        if (trim(line).empty()) continue;
        auto f = split(line, ',');
        // A line holds the column, then the row. A line with fewer than two fields makes at()
        // throw instead of yielding a wrong position.
        expected.push_back({parseInt(f.at(0)), parseInt(f.at(1))});
    }
    // This also catches a list that could not be opened: the loop would then read nothing and
    // leave the vector empty.
    ASSERT_EQ(expected.size(), 12u);
    ASSERT_EQ(tmxImp.hqList->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const HQ& hq = *(*tmxImp.hqList)[i];
        EXPECT_EQ(hq.location, expected[i]) << i;
        const Vec3i cell = TMXImporter::realToMapCoordinate(hq.location);
        EXPECT_TRUE(tmxImp.GetTilePropertiesByCoord(cell)->isHQ);
        // RealMap has run three frames by now, so the cities already show the neutral tile instead
        // of their own. Without a server nothing has given them an owner.
        EXPECT_EQ(w.grid().getTile(cell)->sprite, tmxImp.sprites[static_cast<std::size_t>(tmxImp.NeutralTileIndex)]);
    }
    // This tile set keeps its side tiles at 6, 7 and 8, where the small sample set has them at 3,
    // 4 and 5. Code must use the importer's indices, not fixed numbers.
    EXPECT_EQ(tmxImp.NeutralTileIndex, 6);
    EXPECT_EQ(tmxImp.AxisTileIndex, 7);
    EXPECT_EQ(tmxImp.AlliesTileIndex, 8);
}

} // namespace
} // namespace gv::test

// ---- Maps as the map editor saves them: packed layer data and tile sets in folders.

namespace gv::test {
namespace {

// Packs bytes in one call. Window bits of 15 give a zlib wrapper, and adding 16 gives a gzip
// wrapper around the same kind of data. The buffer is sized from deflateBound, so Z_FINISH can
// complete in a single step, and total_out then tells how much of it to keep.
std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& raw, bool gzip) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(raw.size())) + 32);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<std::uint8_t> zstdPacked(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out(ZSTD_compressBound(raw.size()));
    // The arguments are evaluated before the resize happens, so the compressor writes into the
    // full-size buffer, and the vector is then cut to the returned length.
    out.resize(ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 3));
    return out;
}

// A map with its layer data given as the <data> element's attributes and text.
std::string tmxWithData(int width, int height, const std::string& dataAttributes, const std::string& text,
                        const std::string& tilesetSource = "tiles.tsx") {
    // The text stands between line breaks and indentation, so a reader of the element has to cope
    // with white space around the data.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\" tilewidth=\"64\" tileheight=\"64\">\n <tileset firstgid=\"1\" source=\"" + tilesetSource +
           "\"/>\n <layer id=\"1\" name=\"Ground\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\">\n  <data " + dataAttributes + ">\n   " + text + "\n  </data>\n </layer>\n</map>\n";
}

// What a loaded map shows and records, for comparing two encodings of one layer.
std::vector<std::string> loadedState(InlineMap& m) {
    // The lines keep the order of the grid walk and of the HQ list, so comparing two results also
    // compares the order of the HQs. The map must have loaded, as the HQ list is dereferenced.
    std::vector<std::string> out;
    m.grid->forEachTile([&](int x, int y, const TileData& t) {
        int k = -1;
        // This expects a map made with the default nine images, since sprite() throws for an index
        // beyond them. An image that matches none of them is reported as tile -1.
        for (int i = 0; i < 9; ++i)
            if (t.sprite == m.sprite(i)) k = i;
        out.push_back("cell " + std::to_string(x) + "," + std::to_string(y) + " tile " + std::to_string(k));
    });
    for (auto& hq : *m.importer->hqList)
        out.push_back("hq " + std::to_string(hq->location.x) + "," + std::to_string(hq->location.y));
    // Unused slots are null and are skipped. The others add the position that the fill stored in
    // the tile's properties.
    for (std::size_t k = 0; k < m.importer->maptileProperties.size(); ++k)
        if (auto& p = m.importer->maptileProperties[k])
            out.push_back("used " + std::to_string(k) + " at " + std::to_string(p->x) + "," + std::to_string(p->y));
    return out;
}

TEST(EditorMaps, PackedLayerDataLoadsAsTheSameMapAsCsv) {
    // 4 x 3: empty, plains, forest, city cells; values as CSV and as little-endian tile numbers.
    const std::vector<std::uint32_t> gids{0, 1, 3, 2, 3, 1, 1, 7, 2, 0, 3, 1};
    InlineMap csv(tmx(4, 3, "0,1,3,2,\n3,1,1,7,\n2,0,3,1"), sampleTileSet());
    ASSERT_TRUE(csv.importer->loaded());
    const auto expected = loadedState(csv);
    // Value 3 stands at (2, 0), (0, 1) and (2, 2), which makes three HQs.
    ASSERT_EQ(csv.importer->hqList->size(), 3u);

    const auto raw = littleEndian(gids);
    // The editor breaks long base64 text over indented lines.
    std::string wrapped = base64(deflated(raw, false));
    // The break falls after eight characters, which is inside the text, so trimming both ends is
    // not enough to decode it.
    wrapped.insert(8, "\n   ");
    struct Case {
        const char* what;
        std::string attributes, text;
    };
    const Case cases[] = {
        {"base64", "encoding=\"base64\"", base64(raw)},
        {"base64 with line breaks", "encoding=\"base64\" compression=\"zlib\"", wrapped},
        {"zlib", "encoding=\"base64\" compression=\"zlib\"", base64(deflated(raw, false))},
        {"gzip", "encoding=\"base64\" compression=\"gzip\"", base64(deflated(raw, true))},
        {"zstd", "encoding=\"base64\" compression=\"zstd\"", base64(zstdPacked(raw))},
        {"csv as the editor marks it", "encoding=\"csv\"", "0,1,3,2,\n3,1,1,7,\n2,0,3,1"},
    };
    for (const Case& c : cases) {
        InlineMap m(tmxWithData(4, 3, c.attributes, c.text), sampleTileSet());
        ASSERT_TRUE(m.importer->loaded()) << c.what << ": " << (m.log.errors().empty() ? "" : m.log.errors()[0]);
        EXPECT_EQ(loadedState(m), expected) << c.what;
        EXPECT_EQ(m.importer->cellStr, csv.importer->cellStr) << c.what;
        // Value 7 at column 3, row 1 is tile index 6 in grid cell (-1, -3). This ties the packed
        // result to a known cell, not just to the CSV map.
        EXPECT_EQ(m.importer->GetTilePropertiesByCoord({-1, -3, 0}), m.importer->GetTileProperties(6)) << c.what;
    }
}

TEST(EditorMaps, BrokenPackedLayerDataStopsLoadingWithAClearError) {
    const auto raw = littleEndian({1, 2, 1, 2});
    auto truncated = deflated(raw, false);
    truncated.resize(truncated.size() / 2);
    auto corrupt = deflated(raw, true);
    // The gzip header written here takes 10 bytes, so byte 12 lies in the compressed data. The
    // header still reads as gzip and the error shows up only while unpacking.
    corrupt[12] ^= 0x5a;
    auto truncatedZstd = zstdPacked(raw);
    truncatedZstd.resize(truncatedZstd.size() - 3);
    struct Case {
        const char* what;
        std::string attributes, text;
        const char* error;
        int cellsFilled;
    };
    // Packed data is decoded as a whole before the fill, so decoding errors leave no cell set.
    // "AQAAAAI" has 7 characters or 42 bits, which make 5 whole bytes, while a cell takes 4. In
    // the last case cells (0, 0) and (0, 1) are filled before (1, 0) fails.
    const Case cases[] = {
        {"not base64", "encoding=\"base64\"", "AQAA*AAA", "character \"*\"", 0},
        {"base64 of part of a cell", "encoding=\"base64\"", "AQAAAAI", "5 bytes are not a whole number", 0},
        {"unknown compression", "encoding=\"base64\" compression=\"lz4\"", base64(raw), "unknown compression \"lz4\"", 0},
        {"truncated zlib", "encoding=\"base64\" compression=\"zlib\"", base64(truncated), "zlib data ends", 0},
        {"corrupt gzip", "encoding=\"base64\" compression=\"gzip\"", base64(corrupt), "gzip data", 0},
        {"not zstd", "encoding=\"base64\" compression=\"zstd\"", base64(raw), "zstd data is corrupt", 0},
        {"truncated zstd", "encoding=\"base64\" compression=\"zstd\"", base64(truncatedZstd), "zstd data ends before its frame does", 0},
        {"part of a cell", "encoding=\"base64\"", base64({1, 0, 0, 0, 2, 0}), "6 bytes are not a whole number of cells", 0},
        {"too few cells", "encoding=\"base64\"", base64(littleEndian({1, 2, 1})), "cell (1, 1): the layer data holds only 3", 3},
        // The editor keeps a flipped tile's flags in the top bits; column 0 is filled before.
        {"flipped tile", "encoding=\"base64\"", base64(littleEndian({1, 0x80000002u, 2, 1})), "cell (1, 0): tile number 2147483650", 2},
    };
    for (const Case& c : cases) {
        InlineMap m(tmxWithData(2, 2, c.attributes, c.text), sampleTileSet());
        EXPECT_FALSE(m.importer->loaded()) << c.what;
        EXPECT_TRUE(m.log.hasError(c.error)) << c.what << ": " << (m.log.errors().empty() ? "no error" : m.log.errors()[0]);
        EXPECT_EQ(static_cast<int>(m.grid->tileCount()), c.cellsFilled) << c.what;
    }
    // A tiny file cannot claim a huge layer.
    InlineMap huge(tmxWithData(100000, 100000, "encoding=\"base64\" compression=\"zlib\"", base64(deflated(raw, false))),
                   sampleTileSet());
    // The claimed size is 10,000,000,000 cells, more than a 32-bit count can hold, while the data
    // unpacks to 16 bytes. The error expected is the one about the size, not the one about missing
    // cells.
    EXPECT_TRUE(huge.log.hasError("larger than the map can hold"));
}

TEST(EditorMaps, TileSetSourcesLeadThroughFoldersNextToTheMap) {
    const std::string ts = sampleTileSet();
    struct Case {
        const char* source;
        const char* file; // where the tile set is written below the scratch root ("": nowhere)
        // Null means that the map has to load.
        const char* error;
    };
    // Sources are resolved from the map's folder, DUVO, so one ".." reaches the content root and a
    // second one leaves it. The name is cut at its first dot: "terrain.v2.tsx" is found as
    // "terrain.tsx".
    const Case cases[] = {
        {"sets/terrain.tsx", "DUVO/sets/terrain.tsx", nullptr},
        {"./sets/./terrain.v2.tsx", "DUVO/sets/terrain.tsx", nullptr},
        {"../shared/terrain.tsx", "shared/terrain.tsx", nullptr},
        {"sets/../tiles.tsx", "DUVO/tiles.tsx", nullptr},
        {"../../terrain.tsx", "", "leads out of the content"},
        {"/usr/share/terrain.tsx", "", "not a path relative to the map"},
        {"C:/maps/terrain.tsx", "", "not a path relative to the map"},
        {"sets/missing.tsx", "", "tile set DUVO/sets/missing"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> files;
        if (*c.file) files.emplace_back(c.file, ts);
        // The default tiles.tsx gets broken text, so a map that fell back to it would not load.
        // The extra files are written after it, which lets the "sets/../tiles.tsx" case replace it
        // with a good one.
        InlineMap m(tmxWithData(2, 1, "encoding=\"csv\"", "3,1", c.source), "<broken", 9, files);
        if (!c.error) {
            ASSERT_TRUE(m.importer->loaded()) << c.source << ": " << (m.log.errors().empty() ? "" : m.log.errors()[0]);
            // The layer is "3,1", one city and one plains cell, so a single HQ shows that the
            // properties came from the intended tile set.
            EXPECT_EQ(m.importer->hqList->size(), 1u) << c.source;
        } else {
            EXPECT_FALSE(m.importer->loaded()) << c.source;
            EXPECT_TRUE(m.log.hasError(c.error)) << c.source << ": " << (m.log.errors().empty() ? "no error" : m.log.errors()[0]);
        }
    }
}

} // namespace
} // namespace gv::test
