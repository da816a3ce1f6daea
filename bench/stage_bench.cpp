// The battle stage's hot paths: deploying a unit once its pictures are known (the pictures come
// from the image database the first time and are shared afterwards), and a frame of N idle units
// (each on its idle frame loop) drawn offscreen, also as the renderer drew it before; frames are
// sampled as every drawing benchmark samples them (frame_sample.hpp).
#include "frame_sample.hpp"

#include "assets/DB.hpp"
#include "platform/backend/sdl_renderer.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/text.hpp"
#include "shell/StartView.hpp"
#include "platform/io/resources.hpp"
#include "stage/AndroidCommunicator.hpp"
#include "support/TestSettings.hpp"

#include <benchmark/benchmark.h>

#include <string>

using namespace gv;

namespace {

constexpr const char* kUnits[] = {"pz4", "tiger", "sherman", "grenadier", "rifleman", "flak88", "howitzer"};

// "x_y_0|index,image,enemy,cx,cy,air": spread over the left half of a 1280x720 view.
std::string deployPayload(int i) {
    const int x = 120 + (i * 37) % 520, y = 120 + (i * 53) % 300;
    return formatInt(x) + "_" + formatInt(y) + "_0|" + formatInt(i) + "," + kUnits[i % std::size(kUnits)] + ",0,24,89,0";
}

// The battle stage as the hosts start it, drawn offscreen or not at all.
StartedView startStage(bool draw, bool asBefore) {
    RenderOptions o;
    o.headless = true;
    o.packPictures = o.trimMargins = !asBefore;
    StartOptions so;
    so.scene = 1;
    so.draw = draw;
    so.frameSeconds = 1.0 / 60;
    so.prepare = [](Engine& e) { e.host().setSink([](const std::string&, const std::string&, const std::string&) {}); };
    // Room for the thousands of units the workloads deploy (stage.maxUnits).
    Settings settings = test::testSettings();
    settings.set("stage.maxUnits", "1000000");
    StartedView view = startView(settings, o, so);
    if (draw && !view.renderer) throw GameError("no offscreen drawing");
    return view;
}

struct Stage {
    StartedView view;
    Engine& engine;
    SdlRenderer* sdl;
    AndroidCommunicator* comm = nullptr;
    // `asBefore`: drawn as the renderer used to (a texture per picture, whole rectangles).
    explicit Stage(bool draw, bool asBefore = false)
        : view(startStage(draw, asBefore)), engine(*view.engine), sdl(view.renderer) {
        engine.frame();
        comm = engine.scene()->findObjectOfType<AndroidCommunicator>();
        if (!comm) throw GameError("the stage has no communicator");
    }
};

void BM_DeployUnit(benchmark::State& state) {
    Stage stage(false);
    // Pictures known: every unit kind deployed once before timing.
    int index = 0;
    for (std::size_t k = 0; k < std::size(kUnits); ++k) stage.comm->deployUnit(deployPayload(index++));
    int sinceClear = 0;
    for (auto _ : state) {
        stage.comm->deployUnit(deployPayload(index++));
        if (++sinceClear == 200) {
            // Keep the stage small: the units go at the end of a frame, outside the timing.
            state.PauseTiming();
            for (GameObject* u : stage.engine.scene()->findWithTag("unit")) destroy(*u);
            stage.engine.frame();
            sinceClear = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_IdleUnitsFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Stage stage(true, state.range(1) != 0);
    for (int i = 0; i < n; ++i) stage.comm->deployUnit(deployPayload(i));
    for (auto _ : state) {
        const gvbench::Sample s = gvbench::measureFrames([&] { stage.engine.frame(); }, [&] { stage.sdl->finish(); });
        state.SetIterationTime(s.seconds / static_cast<double>(s.frames)); // the time of one frame
        state.counters["frames"] = static_cast<double>(s.frames);
        state.counters["mainCpuMsPerFrame"] = s.mainCpuSeconds * 1000 / static_cast<double>(s.frames);
    }
    gvbench::SamplesPassed pixels;
    pixels.begin();
    stage.engine.frame();
    state.counters["pixelsPerFrame"] = static_cast<double>(pixels.end());
    state.counters["drawCalls"] = stage.sdl->lastDrawCalls();
    state.SetLabel(stage.sdl->driverName());
}

} // namespace

BENCHMARK(BM_DeployUnit)->Unit(benchmark::kMicrosecond);
// Second argument 1: the frame drawn as before (every picture a texture of its own, whole
// rectangles). One iteration: one sample of GV_SAMPLE's length (frame_sample.hpp); its time is
// that of one frame.
BENCHMARK(BM_IdleUnitsFrame)->ArgsProduct({{100, 1000}, {0, 1}})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
