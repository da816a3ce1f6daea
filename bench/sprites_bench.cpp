// Frames drawn per second with N animated sprites at 1280x720: every sprite moves, turns and steps
// through a 4-frame strip of one shared texture each frame, as in the peers' bunnymarks
// (bench/peers/). Paths: offscreen OpenGL, a window (vsync off; under Xvfb in bench/compare) and
// the software renderer.
//
// One iteration is one sample, taken as every drawing benchmark and peer takes it
// (frame_sample.hpp: warm-up frames each read back, the clock started and stopped after a
// one-pixel read-back, GV_SAMPLE's length), so `fps` counts frames drawn, not frames handed to the
// driver. `mainCpuUsPerSprite` is the main thread's CPU time per sprite and frame;
// `pixelsPerFrame` the pixels one more frame draws, counted after the clock has stopped.
#include "frame_sample.hpp"

#include "platform/backend/sdl_input.hpp"
#include "platform/backend/sdl_renderer.hpp"
#include "platform/components/camera.hpp"
#include "platform/components/render.hpp"
#include "platform/core/engine.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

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
    SdlInput events(sdl);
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
    const auto frame = [&] {
        events.poll(engine.input());
        engine.frame();
    };
    for (auto _ : state) {
        const gvbench::Sample s = gvbench::measureFrames(frame, [&] { sdl->finish(); });
        state.SetIterationTime(s.seconds);
        state.counters["fps"] = s.fps();
        state.counters["frames"] = static_cast<double>(s.frames);
        state.counters["mainCpuUsPerSprite"] = s.mainCpuSeconds / static_cast<double>(s.frames) / n * 1e6;
    }
    gvbench::SamplesPassed pixels;
    pixels.begin();
    frame();
    state.counters["pixelsPerFrame"] = static_cast<double>(pixels.end());
    state.counters["drawCalls"] = sdl->lastDrawCalls();
    state.SetLabel(sdl->driverName());
}

void BM_SpritesOffscreen(benchmark::State& state) { drawAnimatedSprites(state, Offscreen); }
void BM_SpritesWindow(benchmark::State& state) { drawAnimatedSprites(state, Window); }
void BM_SpritesSoftware(benchmark::State& state) { drawAnimatedSprites(state, Software); }

} // namespace

// One iteration: one sample of GV_SAMPLE's length.
BENCHMARK(BM_SpritesOffscreen)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(50000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesWindow)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(50000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesSoftware)->Arg(100)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
