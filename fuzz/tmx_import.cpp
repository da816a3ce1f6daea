// The tile map importer on a fuzzed map file and tile set. The input is the map file, then a NUL
// byte, then the tile set (without a NUL the tile set is a small valid one). Both are written into
// a scratch content root as DUVO/m.tmx and DUVO/tiles.tsx, and a map object loads them at its first
// frame and repaints its HQ cells in the next physics step, as on the world map.
#include "FuzzSupport.hpp"
#include "platform/components/render.hpp"
#include "platform/io/resources.hpp"
#include "shell/GameTypes.hpp"
#include "worldmap/map/TMXImporter.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

constexpr const char* kDefaultTileSet =
    "<tileset><tile id=\"0\"><properties><property name=\"flex_lv\" value=\"1\"/></properties></tile>"
    "<tile id=\"1\"><properties><property name=\"isCity\" value=\"true\"/></properties></tile>"
    "<tile id=\"2\"><properties><property name=\"occupied\" value=\"1\"/></properties></tile></tileset>";

// Never deleted: the engine lives until the process ends, after every static it uses has gone.
gv::Engine* engine = nullptr;
std::vector<std::shared_ptr<gv::Sprite>> sprites;

void write(const std::filesystem::path& p, const char* data, std::size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::quietLog();
    gv::registerGameTypes();
    const auto root = gv::fuzz::scratchDir() / "content";
    std::filesystem::create_directories(root / "DUVO");
    gv::Settings s = gv::test::testSettings();
    s.set("content.dir", root.string());
    engine = new gv::Engine(s);
    engine->clock().setFixedFrameDuration(gv::Clock::kFixedStep);
    engine->setSceneList({{"map", [](gv::Scene&) {}}});
    engine->loadScene(0);
    auto tex = std::make_shared<gv::Texture>(2, 2);
    for (int k = 0; k < 9; ++k) sprites.push_back(gv::Sprite::create(tex, 0, 0, 2, 2, {0.5f, 0.5f}, 64));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const auto* nul = static_cast<const char*>(std::memchr(text, '\0', size));
    const auto root = gv::fuzz::scratchDir() / "content" / "DUVO";
    if (nul) {
        write(root / "m.tmx", text, static_cast<std::size_t>(nul - text));
        write(root / "tiles.tsx", nul + 1, size - static_cast<std::size_t>(nul - text) - 1);
    } else {
        write(root / "m.tmx", text, size);
        write(root / "tiles.tsx", kDefaultTileSet, std::strlen(kDefaultTileSet));
    }
    gv::Scene& scene = *engine->scene();
    gv::GameObject& map = scene.createObject("Map");
    scene.createObject("Tiles", &map.transform()).addComponent<gv::TileGrid>();
    auto& importer = map.addComponent<gv::TMXImporter>();
    importer.tmxFile = "DUVO/m";
    importer.sprites = sprites;
    engine->frame(); // loads, then repaints the HQ cells
    if (importer.loaded() && importer.mapSizeX > 0 && importer.mapSizeY > 0) {
        (void)importer.GetTilePropertiesByCoord({0, 0, 0});
        (void)importer.GetTilePropertiesByCoord({-importer.mapSizeY + 1, -importer.mapSizeX + 1, 0});
        (void)importer.getHQbyCoord(0, 0);
    }
    gv::destroy(map);
    engine->frame();
    return 0;
}
