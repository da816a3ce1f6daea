// Resident memory over many frames drawn offscreen, as an embedding host draws them: the battle
// stage with units on their idle loops and the world map without a server, each at 1280x720.
// BM_HeadlessMemory: `frames` frames after a warm-up of 300, in five blocks; `rssGrowthKBPerFrame`
// is the growth per frame of the block that grew least (a leak grows every block, the allocator
// taking an arena is one jump), `rssGrowthMB` the growth in all. Frames are not read back, so a
// driver that keeps what it was handed shows here. BM_SurfaceCycles: the same over `cycles`
// cycles of the drawing surface lost and restored (each restore followed by a frame that makes
// every GPU object again), after 100 cycles of warm-up in which the driver's caches fill up;
// `rssGrowthKBPerCycle`. scripts/memory-soak runs these and fails on a growth above its bounds;
// the figures are not timed.
#include "platform/backend/sdl_renderer.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/text.hpp"
#include "platform/io/resources.hpp"
#include "shell/StartView.hpp"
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

// A scene drawn offscreen: 1 the battle stage with eight units, 2 the world map without a server.
struct DrawnScene {
    StartedView view;
    Engine& engine;
    SdlRenderer* sdl;
    std::string failure;
    explicit DrawnScene(int scene);
    static StartedView start(int scene);
};

StartedView DrawnScene::start(int scene) {
    RenderOptions o;
    o.headless = true;
    StartOptions so;
    so.scene = scene;
    so.frameSeconds = 1.0 / 60;
    so.prepare = [](Engine& e) { e.host().setSink([](const std::string&, const std::string&, const std::string&) {}); };
    return startView(test::testSettings(), o, so);
}

DrawnScene::DrawnScene(int scene) : view(start(scene)), engine(*view.engine), sdl(view.renderer) {
    if (!sdl) {
        failure = "no offscreen drawing (the log says why)";
        return;
    }
    if (scene == 1) {
        engine.host().post("initEnvironment", "winter_5");
        const char* kinds[] = {"sherman", "pz4", "rifleman", "grenadier"};
        for (int i = 0; i < 8; ++i)
            engine.host().post("deployUnit", formatInt(150 + 140 * i) + "_" + formatInt(200 + 40 * (i % 3)) + "_0|" +
                                                 formatInt(i) + "," + kinds[i % 4] + "," + formatInt(i % 2) +
                                                 ",36_61,95_121,0");
        engine.host().post("showAllEnemy", "");
    }
}

// The resident set's growth over `blocks` blocks of `steps` calls of `step`: per step in the
// block that grew least, and in all. A leak grows every block; the allocator taking a new arena
// of its own is one jump in one block.
struct Growth {
    double leastPerStepKB = 0;
    double totalMB = 0;
};
template <class Step>
Growth growth(int blocks, int steps, Step&& step) {
    Growth g;
    const long first = residentKB();
    long before = first;
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < steps; ++i) step();
        const long after = residentKB();
        const double perStep = static_cast<double>(after - before) / steps;
        if (b == 0 || perStep < g.leastPerStepKB) g.leastPerStepKB = perStep;
        before = after;
    }
    g.totalMB = static_cast<double>(before - first) / 1024;
    return g;
}

void BM_HeadlessMemory(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(1));
    DrawnScene s(static_cast<int>(state.range(0)));
    if (!s.sdl) return state.SkipWithError(s.failure.c_str());
    s.engine.runFrames(300);
    Growth g;
    for (auto _ : state) g = growth(5, frames / 5, [&] { s.engine.frame(); });
    state.counters["rssGrowthMB"] = g.totalMB;
    state.counters["rssGrowthKBPerFrame"] = g.leastPerStepKB;
    state.SetLabel(s.sdl->driverName());
}

void BM_SurfaceCycles(benchmark::State& state) {
    const int cycles = static_cast<int>(state.range(1));
    DrawnScene s(static_cast<int>(state.range(0)));
    if (!s.sdl) return state.SkipWithError(s.failure.c_str());
    s.engine.runFrames(60);
    const auto cycle = [&] {
        s.sdl->loseSurface();
        s.sdl->restoreSurface();
        s.engine.frame();
    };
    for (int i = 0; i < 100; ++i) cycle(); // the driver's own caches fill up over the first cycles
    Growth g;
    for (auto _ : state) g = growth(5, cycles / 5, cycle);
    state.counters["rssGrowthMB"] = g.totalMB;
    state.counters["rssGrowthKBPerCycle"] = g.leastPerStepKB;
    state.SetLabel(s.sdl->driverName());
}

} // namespace

// Scene 1 (the battle stage) and 2 (the world map), 3000 frames after the warm-up.
BENCHMARK(BM_HeadlessMemory)->Args({1, 3000})->Args({2, 3000})->Iterations(1)->Unit(benchmark::kSecond);
// Scene 1 and 2, 100 cycles of the surface lost and restored after the warm-up.
BENCHMARK(BM_SurfaceCycles)->Args({1, 100})->Args({2, 100})->Iterations(1)->Unit(benchmark::kSecond);
