#pragma once
// Harnesses for the world map's map, unit, input and panel tests.
//
// RealMap: the world map scene as shipped (content/scenes/worldmap.scene.json with the generated
// sample map), without a game server unless a port is given. Taps and drags go through the input
// queue as a host's pointer would.
// InlineMap: a small scene built in code around a map and tile set given as text (written into a
// scratch content root as DUVO/<name>.tmx and DUVO/<name>.tsx), with the generated tile images.
#include "platform/components/camera.hpp"
#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/resources.hpp"
#include "support/TestSettings.hpp"
#include "worldmap/map/TMXImporter.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/model/Server.hpp"
#include "worldmap/model/Unit.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gv::test {

class RealMap {
public:
    explicit RealMap(Settings settings = testSettings()) : engine(std::move(settings)) {
        engine.clock().setFixedFrameDuration(0.02);
        engine.host().setSink([this](const std::string&, const std::string&, const std::string& v) { messages.push_back(v); });
        engine.loadSceneListFromContent();
        engine.loadScene(2);
        engine.runFrames(3);
    }

    LogCapture log;
    Engine engine;
    std::vector<std::string> messages;

    Scene& scene() { return *engine.scene(); }
    GameObject& require(const std::string& name) {
        GameObject* o = scene().findAny(name);
        if (!o) throw GameError("test: no object " + name);
        return *o;
    }
    template <class T>
    T& behaviour(const std::string& object) {
        T* t = require(object).getComponent<T>();
        if (!t) throw GameError("test: " + object + " lacks the behaviour");
        return *t;
    }
    TMXImporter& importer() { return behaviour<TMXImporter>("Map"); }
    TileGrid& grid() { return *importer().tilemap; }
    Player& player() { return behaviour<Player>("Player"); }
    Server& server() { return behaviour<Server>("Server"); }
    Camera& camera() { return *Camera::main(); }

    /// The pixel over the centre of a grid cell.
    Vec2 pixelOf(const Vec3i& cell) {
        const Vec3 s = camera().worldToScreenPoint(grid().getCellCenterWorld(cell));
        return {s.x, s.y};
    }
    void frames(int n) { engine.runFrames(n); }
    void down(Vec2 p, int id = 0) { engine.input().queuePointer(id, PointerAction::Down, p); engine.frame(); }
    void move(Vec2 p, int id = 0) { engine.input().queuePointer(id, PointerAction::Move, p); engine.frame(); }
    void up(Vec2 p, int id = 0) { engine.input().queuePointer(id, PointerAction::Up, p); engine.frame(); }
    void tap(Vec2 p) {
        down(p);
        up(p);
        engine.frame();
    }
    void tapCell(const Vec3i& cell) { tap(pixelOf(cell)); }

    std::vector<std::string> picks() const {
        std::vector<std::string> out;
        for (auto& m : messages)
            if (startsWith(m, "CurrentPickingLocation:")) out.push_back(m);
        return out;
    }
    bool shown(const std::string& panel) { return require(panel).activeSelf(); }

    /// A card of the player: a unit with an image from the sample database.
    static std::shared_ptr<Unit> card(int id, const std::string& cardNo, const std::string& name, int hp = 120,
                                      float speed = 36) {
        auto u = std::make_shared<Unit>();
        u->card_id = id;
        u->card_no = cardNo;
        u->card_name = name;
        u->currentHP = u->baseHP = hp;
        u->speed = speed;
        return u;
    }
};

/// A scratch content root with the given map and tile set, removed at the end.
class ScratchContent {
public:
    ScratchContent() {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("wwmap_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(dir_ / "DUVO");
    }
    ~ScratchContent() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchContent(const ScratchContent&) = delete;
    ScratchContent& operator=(const ScratchContent&) = delete;

    void write(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories((dir_ / relative).parent_path());
        std::ofstream(dir_ / relative, std::ios::binary) << text;
    }
    std::string dir() const { return dir_.string(); }

private:
    std::filesystem::path dir_;
};

/// A TMX text with one CSV layer.
inline std::string tmx(int width, int height, const std::string& csv, const std::string& tilesetSource = "tiles.tsx") {
    return "<?xml version=\"1.0\"?>\n<map orientation=\"orthogonal\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\">\n <tileset firstgid=\"1\" source=\"" + tilesetSource +
           "\"/>\n <layer name=\"Ground\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\">\n  <data encoding=\"csv\">\n" + csv + "\n  </data>\n </layer>\n</map>\n";
}

/// A TSX text: one <tile> per entry, each entry the inner XML of its <properties>.
inline std::string tsx(const std::vector<std::string>& tiles) {
    std::string s = "<?xml version=\"1.0\"?>\n<tileset name=\"tiles\" tilewidth=\"64\" tileheight=\"64\">\n";
    for (std::size_t k = 0; k < tiles.size(); ++k)
        s += " <tile id=\"" + std::to_string(k) + "\"><properties>" + tiles[k] + "</properties></tile>\n";
    return s + "</tileset>\n";
}

inline std::string prop(const std::string& name, const std::string& value) {
    return "<property name=\"" + name + "\" value=\"" + value + "\"/>";
}

/// A map scene built in code: "AssetTemplate"/"TextTemplate" (the shipped timer template), "Map"
/// with the importer and a grid child, "Server", "Player", "Canvas". Loading happens at the first
/// frame, which the constructor runs.
class InlineMap {
public:
    /// More files of the scratch root (path below it, text) may come with the map.
    InlineMap(const std::string& tmxText, const std::string& tsxText, int spriteCount = 9,
              const std::vector<std::pair<std::string, std::string>>& files = {})
        : engine(settingsFor()) {
        content.write("DUVO/m.tmx", tmxText);
        content.write("DUVO/tiles.tsx", tsxText);
        for (const auto& [path, text] : files) content.write(path, text);
        engine.clock().setFixedFrameDuration(0.02);
        engine.host().setSink([this](const std::string&, const std::string&, const std::string& v) { messages.push_back(v); });
        engine.setSceneList({{"inline", [this, spriteCount](Scene& s) { build(s, spriteCount); }}});
        engine.loadScene(0);
        engine.frame();
    }

    LogCapture log;
    ScratchContent content;
    Engine engine;
    TMXImporter* importer = nullptr;
    TileGrid* grid = nullptr;
    Player* player = nullptr;
    Server* server = nullptr;
    std::vector<std::string> messages;

    Scene& scene() { return *engine.scene(); }
    std::shared_ptr<Sprite> sprite(int k) const { return sprites_.at(static_cast<std::size_t>(k)); }
    /// The image shown at a grid cell (null: no tile or no image).
    const Sprite* shownAt(const Vec3i& cell) const {
        const TileData* t = grid->getTile(cell);
        return t ? t->sprite.get() : nullptr;
    }

private:
    Settings settingsFor() {
        Settings s = testSettings();
        s.set("content.dir", content.dir());
        s.set("content.generated", GV_GEN_DIR "/resources");
        return s;
    }
    void build(Scene& s, int spriteCount) {
        // The scratch root first, then the shipped content (templates), then the generated tiles.
        engine.resources().setRoots({content.dir(), GV_SOURCE_DIR "/content", GV_GEN_DIR "/resources"});
        ContentLoader::build(s, json{{"name", "AssetTemplate"},
                                     {"children", json::array({json{{"name", "TextTemplate"},
                                                                   {"prefab", "worldmap/HQTimer"},
                                                                   {"active", false}}})}});
        server = &s.createObject("Server").addComponent<Server>();
        player = &s.createObject("Player").addComponent<Player>();
        GameObject& canvas = s.createObject("Canvas");
        canvas.addComponent<Canvas>();
        GameObject& map = s.createObject("Map");
        grid = &s.createObject("Tiles", &map.transform()).addComponent<TileGrid>();
        importer = &map.addComponent<TMXImporter>();
        importer->tmxFile = "DUVO/m";
        for (int k = 0; k < spriteCount; ++k) {
            sprites_.push_back(engine.resources().sprite("Tiles/tile_" + std::to_string(k), 64));
            importer->sprites.push_back(sprites_.back());
        }
    }
    std::vector<std::shared_ptr<Sprite>> sprites_;
};

/// The tile set of the sample map in small: 0 plains (flex 1), 1 forest (flex 2), 2 city,
/// 3 neutral, 4 Axis, 5 Allies (occupied 0, 1, 2), 6 a tile without terrain factor (flex 0).
inline std::string sampleTileSet() {
    return tsx({prop("flex_lv", "1") + prop("hit_rate", "0.5"), prop("flex_lv", "2"),
                prop("isCity", "true") + prop("flex_lv", "1"), prop("occupied", "0"), prop("occupied", "1"),
                prop("occupied", "2"), prop("flex_lv", "0")});
}

} // namespace gv::test
