// Frames drawn per second with N animated sprites at 1280x720: every sprite moves, turns and steps
// through a 4-frame strip of one shared texture each frame, as in the peers' bunnymarks
// (bench/peers/). Paths: offscreen OpenGL, a window (vsync off; under Xvfb in bench/compare) and
// the software renderer.
//
// Each timed batch of frames ends with SdlRenderer::finish(), which waits until the GPU has drawn
// every frame of the batch, so `fps` counts frames drawn, not frames handed to the driver.
// `mainCpuUsPerSprite` is the main thread's CPU time per sprite and frame.
#include "platform/backend/sdl_renderer.hpp"
#include "platform/components/camera.hpp"
#include "platform/components/render.hpp"
#include "platform/core/engine.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>

using namespace gv;

namespace {

class BenchAnimator : public Behaviour {
public:
    std::vector<std::shared_ptr<Sprite>>* frames = nullptr;
    float phase = 0;
    SpriteRenderer* renderer = nullptr;
    void start() override { renderer = gameObject().getComponent<SpriteRenderer>(); }
    void update() override {
        phase += Time::deltaTime();
        renderer->sprite = (*frames)[static_cast<std::size_t>(phase * 10) % frames->size()];
        Vec3 p = transform().position();
        p.x += std::sin(phase * 3) * 0.02f;
        p.y += std::cos(phase * 2) * 0.02f;
        transform().setPosition(p);
        transform().setEulerAngles({25, 0, phase * 40});
    }
};

std::shared_ptr<Texture> stripTexture() {
    // 4 frames of 32x32 in a row: a disc whose colour changes per frame.
    auto t = std::make_shared<Texture>(128, 32);
    auto& px = t->mutablePixels();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            const int f = x / 32;
            const float dx = static_cast<float>(x % 32) - 15.5f, dy = static_cast<float>(y) - 15.5f;
            std::uint8_t* p = &px[static_cast<std::size_t>((y * 128 + x) * 4)];
            p[0] = static_cast<std::uint8_t>(60 * f + 60);
            p[1] = 200;
            p[2] = static_cast<std::uint8_t>(255 - 60 * f);
            p[3] = dx * dx + dy * dy < 14 * 14 ? 255 : 0;
        }
    return t;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

enum Path { Offscreen, Window, Software };

void drawAnimatedSprites(benchmark::State& state, Path path) {
    const int n = static_cast<int>(state.range(0));
    Engine engine;
    engine.clock().setFixedFrameDuration(1.0 / 60);
    RenderOptions o;
    o.headless = path != Window;
    o.software = path == Software;
    o.vsync = false;
    std::unique_ptr<SdlRenderer> r;
    try {
        r = createSdlRenderer(o);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    SdlRenderer* sdl = r.get();
    engine.setRenderer(std::move(r));
    auto tex = stripTexture();
    std::vector<std::shared_ptr<Sprite>> frames;
    for (int f = 0; f < 4; ++f) frames.push_back(Sprite::create(tex, 32.0f * f, 0, 32, 32, {0.5f, 0.5f}, 64));
    engine.setSceneList({{"bench", [&](Scene& s) {
                              auto& cam = s.createObject("Main Camera");
                              cam.transform().setPosition({0, 0, -10});
                              cam.addComponent<Camera>();
                              for (int i = 0; i < n; ++i) {
                                  auto& o = s.createObject("unit");
                                  o.transform().setPosition({-8.5f + 17.0f * static_cast<float>(i % 97) / 97,
                                                             -4.5f + 9.0f * static_cast<float>(i % 89) / 89,
                                                             static_cast<float>(i % 7)});
                                  auto& sr = o.addComponent<SpriteRenderer>();
                                  sr.sprite = frames[0];
                                  sr.sortingOrder = i % 3;
                                  auto& a = o.addComponent<BenchAnimator>();
                                  a.frames = &frames;
                                  a.phase = static_cast<float>(i) * 0.37f;
                              }
                          }}});
    engine.loadScene(0);
    using clock = std::chrono::steady_clock;
    // Warm-up (uploads, the driver's first frames): 30 frames, or as many as are drawn in the
    // first second, at least 3; each waits until drawn, so a slow frame is known at once.
    const auto warm = clock::now();
    for (int i = 0; i < 30 && (i < 3 || clock::now() - warm < std::chrono::seconds(1)); ++i) {
        sdl->pollEvents(engine);
        engine.frame();
        sdl->finish();
    }
    long frameCount = 0;
    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        const double c0 = threadCpuSeconds();
        long batch = 0;
        do {
            sdl->pollEvents(engine);
            engine.frame();
            ++batch;
        } while (clock::now() - t0 < std::chrono::milliseconds(200));
        sdl->finish();
        const double dt = std::chrono::duration<double>(clock::now() - t0).count();
        cpu += threadCpuSeconds() - c0;
        state.SetIterationTime(dt);
        seconds += dt;
        frameCount += batch;
    }
    state.counters["fps"] = seconds > 0 ? static_cast<double>(frameCount) / seconds : 0;
    state.counters["frames"] = static_cast<double>(frameCount);
    state.counters["mainCpuUsPerSprite"] = frameCount > 0 ? cpu / static_cast<double>(frameCount) / n * 1e6 : 0;
    state.counters["drawCalls"] = sdl->lastDrawCalls();
    state.SetLabel(sdl->driverName());
}

void BM_SpritesOffscreen(benchmark::State& state) { drawAnimatedSprites(state, Offscreen); }
void BM_SpritesWindow(benchmark::State& state) { drawAnimatedSprites(state, Window); }
void BM_SpritesSoftware(benchmark::State& state) { drawAnimatedSprites(state, Software); }

} // namespace

BENCHMARK(BM_SpritesOffscreen)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesWindow)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesSoftware)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
