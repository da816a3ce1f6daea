// Checks the sample content that the build generates into GV_GEN_DIR with gv_make_content:
// the image database rows and their PNG headers, the frame strips, the world map files and the sounds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <queue>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kGen = GV_GEN_DIR;

// A file that cannot be opened gives an empty vector, not an error; the callers' size and
// signature checks then report it.
std::vector<uint8_t> readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string readText(const fs::path& p) {
    auto b = readFile(p);
    return {b.begin(), b.end()};
}

// PNG numbers are big-endian and WAV numbers little-endian. Both are put together byte by byte, so
// the host's byte order and alignment do not matter: the bytes 00 00 01 00 are 256 to be32 and
// 65536 to le32.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[1] << 8 | p[0]); }

// The CRC-32 that PNG uses, worked out bit by bit with the reflected polynomial: the register
// starts as all ones, takes each byte into its low end, shifts eight times and is inverted at the
// end.
uint32_t crc32(const uint8_t* d, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= d[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// The outcome of parsePng. When ok is false, why names the first check that failed, and w and h
// may still be 0.
struct PngInfo {
    bool ok = false;
    std::string why;
    uint32_t w = 0, h = 0;
};

// Signature, IHDR first (8-bit RGBA, valid CRC), at least one IDAT, IEND last.
PngInfo parsePng(const std::vector<uint8_t>& b) {
    PngInfo r;
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The smallest size is 45 bytes: 8 of signature, 25 for the IHDR chunk (length 4, type 4, data
    // 13, CRC 4) and 12 for an IEND without data. The comma expression sets the reason and returns
    // r with ok still false.
    if (b.size() < 8 + 25 + 12 || !std::equal(sig, sig + 8, b.begin())) return r.why = "no PNG signature", r;
    size_t pos = 8;
    bool idat = false;
    std::string last;
    while (pos + 12 <= b.size()) {
        uint32_t len = be32(&b[pos]);
        // len counts the data only; length, type and CRC add 12. This check must come before the
        // CRC is computed, which would otherwise read past the end of the vector.
        if (pos + 12 + len > b.size()) return r.why = "chunk overruns file", r;
        std::string type(b.begin() + pos + 4, b.begin() + pos + 8);
        // The CRC covers the type and the data but not the length field, hence the start at pos +
        // 4 and len + 4 bytes. The stored value follows the data.
        if (crc32(&b[pos + 4], len + 4) != be32(&b[pos + 8 + len])) return r.why = "bad CRC in " + type, r;
        // Only the first chunk starts at offset 8, right after the signature. Its data holds
        // width, height, bit depth and colour type in that order, and colour type 6 is RGBA.
        if (pos == 8) {
            if (type != "IHDR" || len != 13) return r.why = "IHDR is not first", r;
            r.w = be32(&b[pos + 8]);
            r.h = be32(&b[pos + 12]);
            if (b[pos + 16] != 8 || b[pos + 17] != 6) return r.why = "not 8-bit RGBA", r;
        }
        idat |= type == "IDAT";
        last = type;
        pos += 12 + len;
    }
    // A whole chunk after IEND changes last, and a tail too short to be a chunk leaves pos before
    // the end, so extra bytes fail here too, with the same message.
    if (!idat || last != "IEND" || pos != b.size()) return r.why = "missing IDAT or IEND", r;
    r.ok = true;
    return r;
}

struct Db {
    sqlite3* db = nullptr;
    // Opened without the create flag, so a missing database is not made as an empty one.
    Db() { sqlite3_open_v2((kGen / "ww2_data.db").string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr); }
    ~Db() { sqlite3_close(db); }
    // All blobs stored under exactly this name.
    std::vector<std::vector<uint8_t>> rows(const std::string& name) const {
        std::vector<std::vector<uint8_t>> out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT ImageData FROM Image WHERE ImageName = ?1", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The blob's memory belongs to the statement and lasts only until the next step or
            // finalize, so each row is copied out at once.
            auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
            out.emplace_back(p, p + sqlite3_column_bytes(st, 0));
        }
        sqlite3_finalize(st);
        return out;
    }
};

struct Expect {
    std::string name;
    uint32_t w, h;
};

// The names and pixel sizes the database must hold: nine units with five pictures each, eight
// numbered ones, four backgrounds and two special cases, 59 in all. An idle strip of 1024 by 256
// holds four square frames, an attack strip of 768 by 256 three.
std::vector<Expect> expectedImages() {
    std::vector<Expect> e;
    for (std::string u : {"pz4", "tiger", "sherman", "rifleman", "grenadier", "flak88", "howitzer", "stuka", "p51"}) {
        e.push_back({u, 256, 256});
        e.push_back({u + "_idle", 1024, 256});
        e.push_back({u + "_atk1", 768, 256});
        e.push_back({u + "_atk2", 768, 256});
        e.push_back({u + "_wreck", 256, 256});
    }
    for (int c = 1001; c <= 1008; ++c) e.push_back({std::to_string(c), 256, 256});
    for (std::string b : {"steppe", "steppe_Layer2", "steppe_Layer3", "winter"}) e.push_back({b, 1280, 720});
    e.push_back({"narrow_idle", 100, 200});
    e.push_back({"o'brien", 128, 128});
    return e;
}

TEST(MakeContent, DatabaseHoldsEveryPictureOnceAsRgbaPngOfItsSize) {
    Db db;
    ASSERT_NE(db.db, nullptr);
    for (const auto& e : expectedImages()) {
        SCOPED_TRACE(e.name);
        auto rows = db.rows(e.name);
        // Exactly one row: a missing picture gives 0 and a name stored twice gives 2. Names in the
        // database that are not in the list go unnoticed.
        ASSERT_EQ(rows.size(), 1u);
        PngInfo p = parsePng(rows[0]);
        ASSERT_TRUE(p.ok) << p.why;
        EXPECT_EQ(p.w, e.w);
        EXPECT_EQ(p.h, e.h);
        // Strips cut into whole square frames; narrow_idle deliberately gives none.
        bool strip = e.name.size() > 5 && (e.name.ends_with("_idle") || e.name.ends_with("_atk1") || e.name.ends_with("_atk2"));
        if (strip && e.name != "narrow_idle") {
            EXPECT_EQ(p.w % p.h, 0u);
        }
        if (e.name == "narrow_idle") {
            EXPECT_EQ(p.w / p.h, 0u);
        }
    }
    // A quote is matched literally, never as SQL; near misses find nothing.
    EXPECT_TRUE(db.rows("o''brien").empty());
    EXPECT_TRUE(db.rows("obrien").empty());
    // The unit is stored as "pz4", so this holds only while the name column compares
    // case-sensitively.
    EXPECT_TRUE(db.rows("PZ4").empty());
}

TEST(MakeContent, StageTexturesHaveTheirSizes) {
    const std::vector<Expect> tex = {
        {"Textures/arrow", 128, 128},          {"Textures/cpball", 128, 128},     {"Textures/fort_sandbags", 256, 128},
        {"Textures/fort_wire", 256, 128},      {"Textures/fort_bunker", 256, 128}, {"Textures/unit_placeholder", 256, 256},
        {"Textures/splash", 1280, 720},        {"Textures/white", 8, 8},          {"Textures/fx/dot", 64, 64},
        {"Textures/fx/smoke", 64, 64},         {"Textures/fx/flame", 64, 64},     {"Textures/fx/spark", 32, 32},
        {"Textures/fx/snowflake", 16, 16},     {"Textures/fx/debris", 16, 16},    {"Textures/fx/ring", 64, 64},
        {"Textures/slash", 128, 128},          {"Textures/speechBubble", 160, 112}, {"Textures/supplyCrate", 64, 64},
        {"ItemImage/default", 48, 48},         {"ItemImage/pineapple", 48, 48},   {"landmine", 64, 64},
        {"worldmap/Textures/unknown_unit", 256, 256},  {"worldmap/Textures/unknown_unit_axis", 256, 256},
        {"worldmap/Textures/unknown_unit_allies", 256, 256}};
    std::vector<Expect> all = tex;
    // Tile pictures are numbered from 0, so the nine files are tile_0 to tile_8.
    for (int k = 0; k < 9; ++k) all.push_back({"Tiles/tile_" + std::to_string(k), 64, 64});
    for (const auto& e : all) {
        SCOPED_TRACE(e.name);
        PngInfo p = parsePng(readFile(kGen / "resources" / (e.name + ".png")));
        ASSERT_TRUE(p.ok) << p.why;
        EXPECT_EQ(p.w, e.w);
        EXPECT_EQ(p.h, e.h);
    }
}

// Returns the value of a double-quoted attribute, or an empty string when it is absent. The
// leading space in the search keeps "width" from matching inside "tilewidth"; the 3 added to the
// name's length skips that space, the equals sign and the opening quote.
std::string attr(const std::string& tag, const std::string& name) {
    auto p = tag.find(" " + name + "=\"");
    if (p == std::string::npos) return {};
    p += name.size() + 3;
    return tag.substr(p, tag.find('"', p) - p);
}

// Returns the first opening tag from "<" to ">". The space after the element name keeps "tile"
// from matching "tileset", and it also means that a tag without attributes is not found.
std::string firstTag(const std::string& doc, const std::string& element) {
    auto p = doc.find("<" + element + " ");
    if (p == std::string::npos) return {};
    return doc.substr(p, doc.find('>', p) - p + 1);
}

TEST(MakeContent, MapHas48By32CellsAndTwelveConnectedCitiesMatchingTheHqList) {
    std::string tmx = readText(kGen / "resources/DUVO/test4.tmx");
    EXPECT_EQ(attr(firstTag(tmx, "map"), "orientation"), "orthogonal");
    std::string ts = firstTag(tmx, "tileset");
    EXPECT_EQ(attr(ts, "source"), "tiles.tsx");
    EXPECT_EQ(attr(ts, "firstgid"), "1");
    std::string layer = firstTag(tmx, "layer");
    ASSERT_EQ(attr(layer, "width"), "48");
    ASSERT_EQ(attr(layer, "height"), "32");
    EXPECT_EQ(attr(firstTag(tmx, "data"), "encoding"), "csv");

    // The cell text starts after the ">" that closes the opening data tag and runs up to the
    // closing tag.
    auto a = tmx.find('>', tmx.find("<data ")) + 1;
    std::string csv = tmx.substr(a, tmx.find("</data>") - a);
    std::vector<int> v;
    std::stringstream rows(csv);
    int lines = 0;
    for (std::string line; std::getline(rows, line);) {
        // Line breaks next to the data tags leave blank lines, which must not count as map rows.
        if (line.find_first_not_of(" \r\t") == std::string::npos) continue;
        ++lines;
        std::stringstream cells(line);
        int n = 0;
        // A row may end in a comma; blank text after it is no cell, so n still has to be 48.
        for (std::string c; std::getline(cells, c, ',');)
            if (c.find_first_not_of(" \r\t") != std::string::npos) v.push_back(std::stoi(c)), ++n;
        EXPECT_EQ(n, 48) << "row " << lines;
    }
    EXPECT_EQ(lines, 32);
    ASSERT_EQ(v.size(), 48u * 32u);
    // A cell holds the tile index plus the firstgid of 1, so the nine tiles appear as 1 to 9. A 0,
    // which means an empty cell in TMX, is refused.
    for (int x : v) ASSERT_TRUE(x >= 1 && x <= 9) << x;

    // City cells (value 6 = tile index 5) in column-major order, as the HQ list has them.
    std::vector<std::string> cities;
    for (int c = 0; c < 48; ++c)
        for (int r = 0; r < 32; ++r)
            if (v[c + 48 * r] == 6) cities.push_back(std::to_string(c) + "," + std::to_string(r));
    std::vector<std::string> hqs;
    std::stringstream hf(readText(kGen / "resources/DUVO/test4_hqs.txt"));
    for (std::string l; std::getline(hf, l);)
        if (!l.empty()) hqs.push_back(l);
    EXPECT_EQ(cities.size(), 12u);
    // The order counts as well as the content: a city at 2,30 must be listed before one at 3,0.
    EXPECT_EQ(cities, hqs);

    // Roads join every city: flood over road (5) and city (6) cells from the first city.
    std::vector<bool> seen(v.size(), false);
    // std::stoi stops at the comma, so "12,7" gives column 12, and the text after the comma gives
    // row 7.
    int c0 = std::stoi(hqs[0]), r0 = std::stoi(hqs[0].substr(hqs[0].find(',') + 1));
    std::queue<int> q;
    q.push(c0 + 48 * r0);
    seen[q.front()] = true;
    int reached = 0;
    while (!q.empty()) {
        int i = q.front();
        q.pop();
        reached += v[i] == 6;
        int c = i % 48, r = i / 48;
        const int dc[4] = {1, -1, 0, 0}, dr[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
            int nc = c + dc[k], nr = r + dr[k];
            // Column and row are checked before they become an index. Otherwise column 48 of row 0
            // would be index 48, which is column 0 of row 1, and the flood would leak round the
            // map's edge.
            if (nc < 0 || nr < 0 || nc >= 48 || nr >= 32) continue;
            int n = nc + 48 * nr;
            // Cells are marked when queued, not when taken out, so each enters the queue once and
            // no city is counted twice. Only the four side neighbours are tried, so cells that
            // touch at a corner are not joined.
            if (!seen[n] && (v[n] == 5 || v[n] == 6)) seen[n] = true, q.push(n);
        }
    }
    EXPECT_EQ(reached, 12);
}

TEST(MakeContent, TileSetListsNineTilesInOrderWithTheirProperties) {
    std::string tsx = readText(kGen / "resources/DUVO/tiles.tsx");
    std::vector<std::map<std::string, std::string>> tiles;
    for (size_t p = tsx.find("<tile "); p != std::string::npos; p = tsx.find("<tile ", p + 1)) {
        std::string tag = tsx.substr(p, tsx.find('>', p) - p + 1);
        // The number of tiles read so far is the id expected next, so ids must run from 0 without
        // gaps.
        EXPECT_EQ(attr(tag, "id"), std::to_string(tiles.size()));
        size_t end = tsx.find("</tile>", p);
        std::string body = tsx.substr(p + tag.size(), end - p - tag.size());
        // The first child element is the property container.
        EXPECT_EQ(body.substr(body.find('<'), 12), "<properties>");
        std::map<std::string, std::string> props;
        for (size_t q = body.find("<property "); q != std::string::npos; q = body.find("<property ", q + 1)) {
            std::string pt = body.substr(q, body.find('>', q) - q + 1);
            // Keyed by name, so the order of the properties in the file does not matter.
            props[attr(pt, "name")] = attr(pt, "value");
        }
        tiles.push_back(props);
    }
    ASSERT_EQ(tiles.size(), 9u);
    // The position is the tile index, one less than the cell value in the map: entry 5 is the city
    // tile that the map stores as 6. Whole maps are compared as text, so an additional property or
    // "1" in place of "1.0" fails.
    const std::vector<std::map<std::string, std::string>> want = {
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
    EXPECT_EQ(tiles, want);
}

TEST(MakeContent, SoundsArePcm16MonoWavOfPlausibleLength) {
    // A file below kGen and the range its length in seconds must fall in, both ends included.
    struct Snd {
        std::string path;
        double minSec, maxSec;
    };
    std::vector<Snd> sounds;
    for (int i = 1; i <= 8; ++i) sounds.push_back({"files/tank_hit_small_0" + std::to_string(i) + ".wav", 0.3, 0.8});
    for (int i = 1; i <= 4; ++i) sounds.push_back({"files/tank_hit_small2_0" + std::to_string(i) + ".wav", 0.3, 0.8});
    for (std::string s : {"gun01", "mg01", "cannon01", "artillery01", "mortar01", "explosion01"}) sounds.push_back({"files/" + s + ".wav", 0.2, 4});
    for (std::string s : {"grenadeExplosion", "panzerfaustlaunch", "panzerfaustHit"}) sounds.push_back({"resources/Audio/" + s + ".wav", 0.2, 4});
    sounds.push_back({"resources/Audio/plane_passby_layer_03_c.wav", 1.5, 4});
    std::set<std::vector<uint8_t>> distinct;
    for (const auto& s : sounds) {
        SCOPED_TRACE(s.path);
        auto b = readFile(kGen / s.path);
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        // The RIFF size leaves out the 8 bytes of its own tag and size field.
        EXPECT_EQ(le32(&b[4]), b.size() - 8);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le16(&b[20]), 1);      // PCM
        EXPECT_EQ(le16(&b[22]), 1);      // mono
        EXPECT_EQ(le32(&b[24]), 22050u);
        EXPECT_EQ(le16(&b[34]), 16);
        // The data chunk can start at offset 36 only if the format chunk has 16 bytes and nothing
        // stands between them. The size check below also rules out chunks after the samples.
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        uint32_t bytes = le32(&b[40]);
        ASSERT_EQ(bytes, b.size() - 44);
        // Two bytes make one mono sample, so 22050 bytes are 11025 samples, or 0.5 seconds.
        double sec = bytes / 2 / 22050.0;
        EXPECT_GE(sec, s.minSec);
        EXPECT_LE(sec, s.maxSec);
        int peak = 0;
        // The cast to int16_t restores the sign, so the bytes FF FF count as -1 and not 65535.
        // Widening to int before std::abs lets -32768 become 32768.
        for (size_t i = 44; i + 1 < b.size(); i += 2) peak = std::max(peak, std::abs(int(int16_t(le16(&b[i])))));
        EXPECT_GT(peak, 8000) << "nearly silent";
        distinct.insert(b);
    }
    // The set holds whole file contents, so two identical files collapse into one entry and make
    // it smaller than the list.
    EXPECT_EQ(distinct.size(), sounds.size()) << "every sound differs from the others";
}

}  // namespace
