// gv_make_content: writes the sample content of the game view into one folder: the image database
// (ww2_data.db), the host's sound folder (files/), the scene resources (resources/) and CONTENT.md.
// Everything is drawn and synthesised here from fixed seeds, so every run gives the same bytes.
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "codecs.hpp"
#include "content.hpp"
#include "parallel.hpp"

namespace fs = std::filesystem;
using namespace gvc;

namespace {

// Holds an already encoded picture, so that the parallel encoding step can finish before SQLite is
// touched by a single thread.
struct DbRow {
    std::string name;
    std::vector<uint8_t> png;
};

// Rebuilds the database from nothing and inserts the rows in the order given, inside one
// transaction. Any SQLite error closes the handle and is thrown as std::runtime_error, which main
// turns into exit code 1.
void writeDatabase(const fs::path& file, const std::vector<DbRow>& rows) {
    fs::remove(file);
    // SQLite keeps its rollback journal beside the database under this name. One left by an
    // interrupted run could be replayed into the new file, so it has to go together with the
    // database.
    fs::remove(file.string() + "-journal");
    sqlite3* db = nullptr;
    if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) {
        // After a failed open the handle normally still exists and carries the error text, so the
        // message is copied before the close. The handle is null when SQLite could not allocate
        // it, and closing null does nothing.
        std::string err = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string() + ": " + err);
    }
    // Closes db before it throws, so nothing may use the handle after a failure. It is called only
    // while no prepared statement is open, because sqlite3_close refuses to close a connection
    // that still has one.
    auto exec = [&](const char* sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            std::string err = msg ? msg : "unknown error";
            sqlite3_free(msg);
            sqlite3_close(db);
            throw std::runtime_error(std::string("sqlite: ") + err + " in: " + sql);
        }
    };
    exec("DROP TABLE IF EXISTS Image");
    exec("CREATE TABLE Image(ImageName TEXT, ImageData BLOB)");
    // Without an explicit transaction each INSERT would commit on its own, with its own journal
    // and disk sync.
    exec("BEGIN");
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO Image(ImageName, ImageData) VALUES(?1, ?2)", -1, &st, nullptr) != SQLITE_OK) {
        std::string err = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("sqlite prepare: " + err);
    }
    for (const auto& r : rows) {
        // The length is passed in bytes, without the terminator. SQLITE_TRANSIENT makes SQLite
        // take its own copy of the name and of the blob below.
        sqlite3_bind_text(st, 1, r.name.c_str(), static_cast<int>(r.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 2, r.png.data(), static_cast<int>(r.png.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::string err = sqlite3_errmsg(db);
            sqlite3_finalize(st);
            sqlite3_close(db);
            throw std::runtime_error("sqlite insert " + r.name + ": " + err);
        }
        // A statement that has been stepped must be reset before new values can be bound to it in
        // the next round.
        sqlite3_reset(st);
    }
    // The statement has to be finalized before the close, and doing it before COMMIT also keeps
    // the rule that exec needs: no open statement if it fails.
    sqlite3_finalize(st);
    exec("COMMIT");
    sqlite3_close(db);
}

std::string size(const Image& img) { return std::to_string(img.w) + "x" + std::to_string(img.h); }

// Frames are square, so width divided by height gives their number: 1024x256 yields "4" and
// 768x256 yields "3". Names without a strip suffix yield an empty string, which writeSheet uses to
// tell stills from strips and CONTENT.md shows as "-".
std::string frames(const NamedImage& n) {
    // The size test comes first because the subtraction is unsigned and would wrap for a name
    // shorter than the suffix.
    auto ends = [&](const std::string& s) { return n.name.size() >= s.size() && n.name.compare(n.name.size() - s.size(), s.size(), s) == 0; };
    if (ends("_idle") || ends("_atk1") || ends("_atk2")) return std::to_string(n.img.w / n.img.h);
    return "";
}

// Rounds each position to whole pixels and joins them with spaces, so (12.5, 40.2) and (12.5, 52)
// become "(13,40) (13,52)". An empty list gives an empty string.
std::string muzzleList(const std::vector<Muzzle>& ms) {
    std::string s;
    for (const auto& m : ms) {
        if (!s.empty()) s += " ";
        s += "(" + std::to_string(static_cast<int>(std::lround(m.x))) + "," + std::to_string(static_cast<int>(std::lround(m.y))) + ")";
    }
    return s;
}

// Tiles all database pictures of the units onto one PNG, for looking at them in one go.
void writeSheet(const std::string& path, const std::vector<NamedImage>& units, const std::vector<NamedImage>& cards) {
    // Twelve cells hold one unit: 1 still + 4 idle + 3 + 3 attack frames + 1 wreck.
    const int cell = 128, perRow = 12;  // still, idle(4), atk1(3), atk2(3), wreck
    int rows = 0;
    // Counts one row per still. The drawing loop below repeats this test, and the two must stay
    // alike or rows would be drawn past the sheet's end.
    for (const auto& u : units)
        if (frames(u).empty() && u.name.find("_wreck") == std::string::npos) ++rows;
    // The extra row at the bottom is for the cards.
    Image sheet(perRow * cell, (rows + 1) * cell, rgb(138, 152, 120));
    int row = -1, col = 0;
    for (const auto& u : units) {
        bool still = frames(u).empty() && u.name.find("_wreck") == std::string::npos;
        // A still opens a new row, so in the list it must come before the strips and the wreck of
        // its unit.
        if (still) ++row, col = 0;
        if (row < 0) continue;
        // Scales to the cell height and keeps the proportions: a 1024x256 strip gets scale 0.5, is
        // drawn 512 wide and moves col on by four cells.
        float scale = static_cast<float>(cell) / u.img.h;
        drawScaled(sheet, u.img, static_cast<float>(col * cell), static_cast<float>(row * cell), u.img.w * scale, static_cast<float>(cell));
        col += std::max(1, u.img.w / u.img.h);
    }
    for (size_t i = 0; i < cards.size(); ++i)
        drawScaled(sheet, cards[i].img, static_cast<float>(i * cell), static_cast<float>(rows * cell), cell, cell);
    writeFile(path, encodePng(sheet));
}

}  // namespace

// Works in stages: read the arguments, build the content in memory, encode it, then write it out
// on this thread. Returns 0 on success or help, 2 for wrong arguments and 1 when a stage throws.
int main(int argc, char** argv) {
    std::string out, sheet;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // With nothing after it, "--sheet" fails this test and ends in the unknown option branch
        // below.
        if (a == "--sheet" && i + 1 < argc) {
            sheet = argv[++i];
        } else if (a == "-h" || a == "--help") {
            std::cout << "usage: gv_make_content [--sheet SHEET.png] OUTDIR\n";
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "gv_make_content: unknown option " << a << "\nusage: gv_make_content [--sheet SHEET.png] OUTDIR\n";
            return 2;
        } else if (out.empty()) {
            out = a;
        } else {
            std::cerr << "gv_make_content: more than one output folder given\n";
            return 2;
        }
    }
    if (out.empty()) {
        std::cerr << "usage: gv_make_content [--sheet SHEET.png] OUTDIR\n";
        return 2;
    }
    try {
        fs::path root(out);
        // Folders that exist already are accepted, so a run can go into an earlier output folder.
        for (const char* d : {"files", "resources/Audio", "resources/Textures/fx", "resources/Tiles", "resources/DUVO"})
            fs::create_directories(root / d);

        // The groups are independent; build them side by side, then encode every picture in parallel.
        std::vector<UnitInfo> infos;
        std::vector<NamedImage> units, cards, backgrounds, textures;
        std::vector<std::pair<std::string, std::string>> cardList;
        WorldMap map;
        std::vector<NamedSound> sounds, extraSounds;
        std::vector<NamedImage> extras;
        // Each job assigns its own variables, which is why no lock is needed; infos belongs to job
        // 0 and cardList to job 1, and neither may be read before this call returns. A new group
        // needs a higher count and its own case, or it would fall into default and write sounds
        // from two threads.
        parallelFor(8, [&](size_t job) {
            switch (job) {
                case 0: units = makeUnitImages(infos); break;
                case 1: cards = makeCardImages(cardList); break;
                case 2: backgrounds = makeBackgrounds(); break;
                case 3: textures = makeTextures(); break;
                case 4: map = makeWorldMap(); break;
                case 5: extras = makeExtraImages(); break;
                case 6: extraSounds = makeExtraSounds(); break;
                default: sounds = makeSounds(); break;
            }
        });
        // The extras must be appended before the pointers below are taken, since growing a vector
        // can move its elements.
        textures.insert(textures.end(), extras.begin(), extras.end());
        sounds.insert(sounds.end(), extraSounds.begin(), extraSounds.end());
        std::vector<const NamedImage*> dbImages, fileImages;
        // This order, units then backgrounds then cards, becomes the order of the database rows.
        for (const auto* group : {&units, &backgrounds, &cards})
            for (const auto& n : *group) dbImages.push_back(&n);
        for (const auto* group : {&textures, &map.tiles})
            for (const auto& n : *group) fileImages.push_back(&n);
        // Both vectors get their full size up front, so each job can write its own slot while the
        // others run.
        std::vector<DbRow> rows(dbImages.size());
        std::vector<std::vector<uint8_t>> files(fileImages.size());
        // One index range covers both lists to share the cores evenly. With 50 rows, index 49 is
        // the last row and index 53 is files[3].
        parallelFor(rows.size() + files.size(), [&](size_t i) {
            if (i < rows.size())
                rows[i] = {dbImages[i]->name, encodePng(dbImages[i]->img)};
            else
                files[i - rows.size()] = encodePng(fileImages[i - rows.size()]->img);
        });
        writeDatabase(root / "ww2_data.db", rows);
        for (size_t i = 0; i < files.size(); ++i) {
            fs::path file = root / "resources" / (fileImages[i]->name + ".png");
            // Picture names can contain subfolders, as "Textures/fx/dot" does.
            fs::create_directories(file.parent_path());
            writeFile(file.string(), files[i]);
        }
        writeText((root / "resources/DUVO/tiles.tsx").string(), map.tsx);
        writeText((root / "resources/DUVO/test4.tmx").string(), map.tmx);
        writeText((root / "resources/DUVO/test4_hqs.txt").string(), map.hqs);
        for (const auto& s : sounds) writeFile((root / s.path).string(), encodeWav(s.samples));

        // CONTENT.md
        std::ostringstream md;
        md << "# Sample content\n\n"
           << "Generated by `gv_make_content OUTDIR` (tools/make_content/); the build runs it into `build*/gen/`.\n"
           << "Every picture is drawn and every sound synthesised by the tool from fixed seeds, so the output is\n"
           << "the same on every run. Unit pictures face left (toward -x); the stage mirrors enemy units.\n"
           << "`gv_make_content --sheet SHEET.png OUTDIR` also writes a contact sheet of all unit pictures.\n\n"
           << "## Image database `ww2_data.db`\n\n"
           << "Table `Image(ImageName TEXT, ImageData BLOB)`, PNG (RGBA8) bytes, recreated on every run.\n\n"
           << "### Battle units\n\n"
           << "Each NAME has `NAME` (256x256 still), `NAME_idle` (1024x256, 4 frames), `NAME_atk1` and `NAME_atk2`\n"
           << "(768x256, 3 frames each: flash, full flash with recoil, smoke) and `NAME_wreck` (256x256).\n"
           << "Muzzles are pixel positions in the 256x256 picture (x from the left, y from the top), ready for\n"
           << "`deployUnit`'s cxList/cyList: the suggested lists put the atk1 weapon on slot 0 and the atk2\n"
           << "weapon on slot 1.\n\n"
           << "| NAME | side | kind | air | atk1 weapon, muzzles | atk2 weapon, muzzles | cxList | cyList |\n"
           << "|---|---|---|---|---|---|---|---|\n";
        // The cxList and cyList columns use the first muzzle of each weapon, so neither list may
        // be empty. First muzzles at x 40.4 and 52.6 give "40_53".
        for (const auto& u : infos) {
            auto r = [](float v) { return std::to_string(static_cast<int>(std::lround(v))); };
            md << "| `" << u.name << "` | " << u.side << " | " << u.kind << " | " << (u.air ? "1" : "0") << " | " << u.weapon1Name << " "
               << muzzleList(u.weapon1) << " | " << u.weapon2Name << " " << muzzleList(u.weapon2) << " | `" << r(u.weapon1[0].x) << "_"
               << r(u.weapon2[0].x) << "` | `" << r(u.weapon1[0].y) << "_" << r(u.weapon2[0].y) << "` |\n";
        }
        md << "\n### All rows\n\n| ImageName | size | frames | content |\n|---|---|---|---|\n";
        for (const auto* group : {&units, &backgrounds, &cards})
            for (const auto& n : *group) {
                std::string f = frames(n);
                md << "| `" << n.name << "` | " << size(n.img) << " | " << (f.empty() ? "-" : f) << " | " << n.note << " |\n";
            }
        md << "\n### World-map card pictures\n\n| card_no | picture |\n|---|---|\n";
        for (const auto& [no, what] : cardList) md << "| `" << no << "` | " << what << " on a round badge (red rim Axis, blue rim Allies) |\n";

        md << "\n## Resources (`OUTDIR/resources/`)\n\nA resource path `X/Y` is the file `resources/X/Y.png` (or `.wav`, `.tmx`, `.tsx`).\n\n"
           << "| resource path | size | content |\n|---|---|---|\n";
        for (const auto& t : textures) md << "| `" << t.name << "` | " << size(t.img) << " | " << t.note << " |\n";
        for (const auto& t : map.tiles) md << "| `" << t.name << "` | " << size(t.img) << " | map tile: " << t.note << " |\n";
        // Cuts the 10 characters of "resources/" and a 4-character extension:
        // "resources/Audio/x.wav" has 21 characters, and 21 - 14 = 7 leaves "Audio/x". The length
        // in milliseconds is rounded down.
        for (const auto& s : sounds)
            if (s.path.rfind("resources/", 0) == 0)
                md << "| `" << s.path.substr(10, s.path.size() - 14) << "` | " << std::to_string(s.samples.size() * 1000 / kSampleRate)
                   << " ms | " << s.note << " |\n";
        md << "| `DUVO/test4` | 48x32 | map file (TMX, orthogonal, one CSV layer \"Ground\", tile set `tiles.tsx`, first gid 1) |\n"
           << "| `DUVO/tiles` | 9 tiles | tile set (TSX), one `<tile>` per index with its `<properties>` |\n"
           << "| `DUVO/test4_hqs.txt` | 12 lines | the city cells as `c,r`, column-major order |\n";

        md << "\n### Tile set\n\n| index | tile | properties |\n|---|---|---|\n";
        // Indexed by tile index in the loop below, so it needs an entry for each element of
        // map.tileNotes. The texts are typed in here, not read from map.tsx, and must be updated
        // along with it.
        const char* props[9] = {"flex_lv 1, hit_rate 0.9", "flex_lv 2, hit_rate 0.7", "flex_lv 3, hit_rate 0.6",
                                "flex_lv 4, hit_rate 0.8", "flex_lv 1, hit_rate 1.0", "isCity true, flex_lv 1",
                                "occupied 0, isCity false, flex_lv 1", "occupied 1, isCity false, flex_lv 1",
                                "occupied 2, isCity false, flex_lv 1"};
        for (size_t k = 0; k < map.tileNotes.size(); ++k) md << "| " << k << " | " << map.tileNotes[k] << " | " << props[k] << " |\n";
        md << "\nThe map: a river (marsh tiles) winds from the top edge to the bottom edge; forests, hills and plains\n"
           << "around it; roads join the 12 cities (cell value 6 = tile index 5). Cities as (c,r): ";
        for (size_t i = 0; i < map.cities.size(); ++i)
            md << (i ? ", " : "") << "(" << map.cities[i].first << "," << map.cities[i].second << ")";
        md << ".\n\n## Sounds (`OUTDIR/files/`, the host's sound folder)\n\nWAV, PCM 16 bit, mono, 22050 Hz.\n\n"
           << "| file | length | content |\n|---|---|---|\n";
        for (const auto& s : sounds)
            if (s.path.rfind("files/", 0) == 0)
                md << "| `" << s.path.substr(6) << "` | " << s.samples.size() * 1000 / kSampleRate << " ms | " << s.note << " |\n";
        writeText((root / "CONTENT.md").string(), md.str());

        // The sheet path is used as given, not relative to OUTDIR.
        if (!sheet.empty()) writeSheet(sheet, units, cards);
        std::cout << "gv_make_content: wrote " << rows.size() << " images to " << (root / "ww2_data.db").string() << ", "
                  << textures.size() + map.tiles.size() << " textures and " << sounds.size() << " sounds\n";
    } catch (const std::exception& e) {
        std::cerr << "gv_make_content: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
