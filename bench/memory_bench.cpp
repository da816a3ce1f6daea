// Resident memory over many frames drawn offscreen, as an embedding host draws them: the battle
// stage with units on their idle loops and the world map without a server, each at 1280x720.
// After a warm-up of 300 frames the resident set is read, then again after `frames` more; the
// counter `rssGrowthKBPerFrame` is the difference per frame. Frames are not read back, so a
// driver that keeps what it was handed shows here. scripts/memory-soak runs these and fails on a
// growth above its bound; the figures are not timed.
#include "platform/backend/sdl_renderer.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/text.hpp"
#include "platform/io/resources.hpp"
#include "support/TestSettings.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace gv;

namespace {

long residentKB() {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void BM_HeadlessMemory(benchmark::State& state) {
    const int scene = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    Engine engine(test::testSettings());
    engine.clock().setFixedFrameDuration(1.0 / 60);
    engine.host().setSink([](const std::string&, const std::string&, const std::string&) {});
    RenderOptions o;
    o.headless = true;
    o.font = engine.resources().uiFont().string();
    std::unique_ptr<SdlRenderer> r;
    try {
        r = createSdlRenderer(o);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    SdlRenderer* sdl = r.get();
    engine.setRenderer(std::move(r));
    engine.loadSceneListFromContent();
    engine.loadScene(scene);
    if (scene == 1) {
        engine.host().post("initEnvironment", "winter_5");
        const char* kinds[] = {"sherman", "pz4", "rifleman", "grenadier"};
        for (int i = 0; i < 8; ++i)
            engine.host().post("deployUnit", formatInt(150 + 140 * i) + "_" + formatInt(200 + 40 * (i % 3)) + "_0|" +
                                                 formatInt(i) + "," + kinds[i % 4] + "," + formatInt(i % 2) +
                                                 ",36_61,95_121,0");
        engine.host().post("showAllEnemy", "");
    }
    engine.runFrames(300);
    long before = 0, after = 0;
    for (auto _ : state) {
        before = residentKB();
        engine.runFrames(frames);
        after = residentKB();
    }
    state.counters["rssBeforeMB"] = static_cast<double>(before) / 1024;
    state.counters["rssAfterMB"] = static_cast<double>(after) / 1024;
    state.counters["rssGrowthKBPerFrame"] = static_cast<double>(after - before) / frames;
    state.SetLabel(sdl->driverName());
}

} // namespace

// Scene 1 (the battle stage) and 2 (the world map), 3000 frames after the warm-up.
BENCHMARK(BM_HeadlessMemory)->Args({1, 3000})->Args({2, 3000})->Iterations(1)->Unit(benchmark::kSecond);
