// The world map: loading its map file (the importer against libtiled's reader of the same file,
// bench/peers/tmx_libtiled.cpp), loading its scene, and drawing a frame of it, on the sample map
// (48x32) and on generated square maps up to 1000x1000 (bench/map_files.hpp).
//
// BM_TmxLoad/N and BM_TmxLoadZlib/N: TMXImporter::load of an N x N map (CSV, or base64 of zlib
// data): file read, XML, tile set, grid fill and HQs. A fresh scene per load, built untimed.
// BM_WorldMapSceneLoad/N: scene 2 as shipped, loaded and run to the end of its first frame (where
// the map loads); N = 48 is the sample map, other N put a generated N x N map in its place.
// BM_WorldMapFrame/N: frames of scene 2 at 1280x720 offscreen (OpenGL), the camera where the scene
// puts it; one iteration is one sample, taken as every drawing benchmark takes it
// (frame_sample.hpp), so `msPerFrame` counts frames drawn; `mainCpuMsPerFrame` is the main
// thread's CPU time per frame (steadier on a shared machine, since the software GL's threads are
// left out).
#include "frame_sample.hpp"
#include "map_files.hpp"

#include "platform/backend/sdl_renderer.hpp"
#include "platform/components/render.hpp"
#include "platform/core/engine.hpp"
#include "platform/io/resources.hpp"
#include "shell/StartView.hpp"
#include "support/TestSettings.hpp"
#include "worldmap/map/TMXImporter.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace gv;

namespace {

constexpr int kSampleSize = 48; // the argument that stands for the sample map (48x32)

// A generated map in a folder of its own, removed afterwards.
struct GeneratedMap {
    std::filesystem::path root;
    GeneratedMap(const std::string& name, int size, gvbench::LayerFormat format)
        : root(gvbench::scratchRoot(name + std::to_string(size))) {
        gvbench::writeMap(root, name, size, size, format);
    }
    ~GeneratedMap() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

void tmxLoad(benchmark::State& state, gvbench::LayerFormat format) {
    const int n = static_cast<int>(state.range(0));
    GeneratedMap map("bench", n, format);
    Engine engine(test::testSettings());
    TMXImporter* importer = nullptr;
    engine.setSceneList({{"map", [&](Scene& s) {
                              engine.resources().setRoots({map.root, GV_SOURCE_DIR "/content", GV_GEN_DIR "/resources"});
                              ContentLoader::build(s, json{{"name", "AssetTemplate"},
                                                           {"children", json::array({json{{"name", "TextTemplate"},
                                                                                         {"prefab", "worldmap/HQTimer"},
                                                                                         {"active", false}}})}});
                              GameObject& m = s.createObject("Map");
                              s.createObject("Tiles", &m.transform()).addComponent<TileGrid>().cellSize = {1.25f, 1.25f};
                              importer = &m.addComponent<TMXImporter>();
                              importer->tmxFile = "DUVO/bench";
                              for (int k = 0; k < 9; ++k)
                                  importer->sprites.push_back(engine.resources().sprite("Tiles/tile_" + std::to_string(k), 51.2f));
                          }}});
    std::size_t cells = 0, hqs = 0;
    for (auto _ : state) {
        engine.loadScene(0);
        const auto t0 = std::chrono::steady_clock::now();
        importer->load();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        cells = importer->tilemap->tileCount();
        hqs = importer->hqList->size();
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["hqs"] = static_cast<double>(hqs);
}

void BM_TmxLoad(benchmark::State& state) { tmxLoad(state, gvbench::LayerFormat::Csv); }
void BM_TmxLoadZlib(benchmark::State& state) { tmxLoad(state, gvbench::LayerFormat::Base64Zlib); }

// The shipped scene list, with a generated N x N map standing in for the sample map unless N is
// the sample's argument.
struct WorldMapScene {
    std::unique_ptr<GeneratedMap> map;
    StartedView view;
    Engine& engine;
    // Scene 2 as the hosts start it, drawn offscreen (`draw`) or not at all.
    WorldMapScene(int n, bool draw)
        : map(n != kSampleSize ? std::make_unique<GeneratedMap>("test4", n, gvbench::LayerFormat::Csv) : nullptr),
          view(start(map.get(), draw)), engine(*view.engine) {}
    static StartedView start(const GeneratedMap* map, bool draw) {
        RenderOptions o;
        o.headless = true;
        o.vsync = false;
        StartOptions so;
        so.scene = 2;
        so.draw = draw;
        so.frameSeconds = 1.0 / 60;
        so.prepare = [map](Engine& e) {
            if (map) e.resources().setRoots({map->root, GV_SOURCE_DIR "/content", GV_GEN_DIR "/resources"});
            e.host().setSink([](const std::string&, const std::string&, const std::string&) {}); // no host here
        };
        return startView(test::testSettings(), o, so);
    }
    TMXImporter* importer() {
        GameObject* m = engine.scene() ? engine.scene()->findAny("Map") : nullptr;
        return m ? m->getComponent<TMXImporter>() : nullptr;
    }
};

void BM_WorldMapSceneLoad(benchmark::State& state) {
    WorldMapScene w(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        w.engine.loadScene(2);
        w.engine.frame();
    }
    TMXImporter* imp = w.importer();
    if (!imp || !imp->loaded()) state.SkipWithError("the map did not load");
    else state.counters["cells"] = static_cast<double>(imp->tilemap->tileCount());
}

void BM_WorldMapFrame(benchmark::State& state) {
    WorldMapScene w(static_cast<int>(state.range(0)), true);
    SdlRenderer* sdl = w.view.renderer;
    if (!sdl) {
        state.SkipWithError("no offscreen drawing");
        return;
    }
    w.engine.frame(); // loads the map
    TMXImporter* imp = w.importer();
    if (!imp || !imp->loaded()) {
        state.SkipWithError("the map did not load");
        return;
    }
    for (auto _ : state) {
        const gvbench::Sample s = gvbench::measureFrames([&] { w.engine.frame(); }, [&] { sdl->finish(); });
        state.SetIterationTime(s.seconds);
        state.counters["msPerFrame"] = s.seconds * 1000 / static_cast<double>(s.frames);
        state.counters["mainCpuMsPerFrame"] = s.mainCpuSeconds * 1000 / static_cast<double>(s.frames);
        state.counters["frames"] = static_cast<double>(s.frames);
    }
    state.counters["cells"] = static_cast<double>(imp->tilemap->tileCount());
    state.counters["drawCalls"] = sdl->lastDrawCalls();
    state.SetLabel(sdl->driverName());
}

} // namespace

BENCHMARK(BM_TmxLoad)->Arg(200)->Arg(500)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TmxLoadZlib)->Arg(200)->Arg(500)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldMapSceneLoad)->Arg(kSampleSize)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldMapFrame)->Arg(kSampleSize)->Arg(200)->Arg(500)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
