/*
 * Brings up a view in a fixed order: types and settings are registered, settings checked, the
 * engine built, a renderer attached and the scene loaded. Bad settings, an engine that cannot be
 * built and a scene that cannot load each end the start with a StartError naming the stage. A
 * renderer that cannot be created is only logged, and the start goes on without drawing.
 */
#include "shell/StartView.hpp"

#include "platform/core/log.hpp"
#include "platform/io/resources.hpp"
#include "shell/GameTypes.hpp"

#include <exception>
#include <utility>

namespace gv {

// The base class is initialised first, so front() is read before the list is moved into the
// member.
StartError::StartError(Stage stage, std::vector<std::string> problems)
    : GameError(problems.empty() ? std::string("the view did not start") : problems.front()), stage(stage),
      problems(std::move(problems)) {}

namespace {

void checkSettings(const Settings& settings, bool unknownAreErrors) {
    Settings::Problems p = settings.check();
    // Warnings go behind the errors, so a real error, if there is one, stays first and becomes the
    // exception's message.
    if (unknownAreErrors) p.errors.insert(p.errors.end(), p.warnings.begin(), p.warnings.end());
    if (!p.errors.empty()) throw StartError(StartError::Stage::Settings, std::move(p.errors));
    for (const std::string& w : p.warnings) Log::warning("gameview: " + w);
}

std::unique_ptr<SdlRenderer> tryRenderer(const RenderOptions& render, const char* failure) {
    try {
        return createSdlRenderer(render);
    } catch (const std::exception& e) {
        Log::error(std::string("gameview: ") + failure + " (" + e.what() + ")" +
                   (render.headless ? "; screenshots will fail" : "; running headless"));
        return nullptr;
    }
}

/// The drawing backend: the window asked for, else offscreen drawing, else none.
std::unique_ptr<SdlRenderer> startRenderer(Engine& engine, RenderOptions render) {
    try {
        render.font = engine.resources().uiFont().string();
    } catch (const std::exception& e) {
        Log::error(std::string("gameview: no font for text: ") + e.what());
    }
    if (!render.headless) {
        if (auto r = tryRenderer(render, "cannot open a window")) return r;
        // render is a by-value copy, so the caller's options don't show this fallback; startView
        // asks the renderer itself whether it is headless.
        render.headless = true;
        render.hostWindow = 0;
    }
    return tryRenderer(render, "no offscreen drawing");
}

} // namespace

StartedView startView(const Settings& settings, RenderOptions render, const StartOptions& options) {
    registerGameTypes();
    checkSettings(settings, options.unknownSettingsAreErrors);

    StartedView view;
    try {
        view.engine = std::make_unique<Engine>(settings);
    } catch (const std::exception& e) {
        throw StartError(StartError::Stage::Engine, {std::string("cannot start the engine: ") + e.what()});
    }
    Engine& engine = *view.engine;
    engine.setViewSize({render.width, render.height});
    // Runs before the renderer and scene exist, and outside the try blocks, so an exception from
    // it leaves startView unwrapped.
    if (options.prepare) options.prepare(engine);

    if (options.draw) {
        if (auto r = startRenderer(engine, render)) {
            // The pointer and headless flag must be taken before the move below empties r.
            view.renderer = r.get();
            view.headless = r->headless();
            engine.setRenderer(std::move(r));
        }
    }
    // A nonzero frameSeconds wins in either mode; offscreenFrameSeconds applies only without a
    // window.
    if (options.frameSeconds) engine.clock().setFixedFrameDuration(options.frameSeconds);
    else if (view.headless && options.offscreenFrameSeconds) engine.clock().setFixedFrameDuration(options.offscreenFrameSeconds);

    try {
        engine.loadSceneListFromContent();
        engine.loadScene(options.scene);
    } catch (const std::exception& e) {
        throw StartError(StartError::Stage::Scene, {"cannot start scene " + std::to_string(options.scene) + " from " +
                                                    settings.text("content.dir") + ": " + e.what()});
    }
    return view;
}

} // namespace gv
