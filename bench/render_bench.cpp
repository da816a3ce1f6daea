// Frames per second drawing N animated sprites offscreen at 1280x720 (OpenGL where it exists, and
// the software renderer for comparison): every sprite moves, turns and steps through a 4-frame
// strip of one shared texture each frame.
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/render.hpp"
#include "platform/sdl_renderer.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace gv;

namespace {

// Builds a scene of n moving sprites behind one camera, draws it through a headless SDL renderer,
// either accelerated or software, and reports frames per second. Setup and one untimed frame come
// first, then each benchmark iteration is one engine frame, in which every animator picks a frame
// of the shared strip and moves and turns its own object. The animators borrow the frame list from
// the benchmark function, so it must be filled before a frame runs and stay alive while frames
// run.
class BenchAnimator : public Behaviour {
public:
    std::vector<std::shared_ptr<Sprite>>* frames = nullptr;
    float phase = 0;
    void update() override {
        phase += Time::deltaTime();
        auto* sr = gameObject().getComponent<SpriteRenderer>();
        // The cast truncates and the remainder wraps, so phase 1.48 gives 14 % 4 = frame 2. Phase
        // must not be negative, and the list must not be empty.
        sr->sprite = (*frames)[static_cast<std::size_t>(phase * 10) % frames->size()];
        Vec3 p = transform().position();
        // The steps are added to the current position, so they accumulate: at 1/60 s a frame, x
        // swings over about 0.8 units and y over about 1.2. z is left as it was.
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
            // Opaque within 14 texels of the cell's centre at 15.5, transparent outside, so the
            // corners need blending.
            p[3] = dx * dx + dy * dy < 14 * 14 ? 255 : 0;
        }
    return t;
}

void drawAnimatedSprites(benchmark::State& state, bool software) {
    const int n = static_cast<int>(state.range(0));
    Engine engine;
    engine.clock().setFixedFrameDuration(1.0 / 60);
    RenderOptions o;
    o.headless = true;
    o.software = software;
    auto r = createSdlRenderer(o);
    // Taken before the move below hands ownership to the engine; the counters and the read-back
    // still need it.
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
                                  // 97 and 89 share no factor, so a start point in x and y repeats
                                  // only after 8633 sprites.
                                  o.transform().setPosition({-8.5f + 17.0f * static_cast<float>(i % 97) / 97,
                                                             -4.5f + 9.0f * static_cast<float>(i % 89) / 89,
                                                             static_cast<float>(i % 7)});
                                  auto& sr = o.addComponent<SpriteRenderer>();
                                  sr.sprite = frames[0];
                                  sr.sortingOrder = i % 3;
                                  auto& a = o.addComponent<BenchAnimator>();
                                  a.frames = &frames;
                                  // Staggered phases keep the sprites from all showing the same
                                  // frame and angle at once.
                                  a.phase = static_cast<float>(i) * 0.37f;
                              }
                          }}});
    engine.loadScene(0);
    engine.frame(); // uploads
    for (auto _ : state) {
        engine.frame();
        benchmark::DoNotOptimize(sdl->lastDrawCalls());
    }
    // Reading one pixel back makes sure the GPU finished every frame that was timed.
    benchmark::DoNotOptimize(sdl->readPixels());
    // kIsRate divides the iterations by the elapsed time, which UseRealTime makes wall time.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = sdl->lastDrawCalls();
    state.SetLabel(sdl->driverName());
}

void BM_AnimatedSpritesOffscreen(benchmark::State& state) { drawAnimatedSprites(state, false); }
void BM_AnimatedSpritesSoftware(benchmark::State& state) { drawAnimatedSprites(state, true); }

} // namespace

BENCHMARK(BM_AnimatedSpritesOffscreen)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnimatedSpritesSoftware)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
