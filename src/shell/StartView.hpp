#pragma once
// The one start-up path of every program that shows the game view (the desktop host, the
// embedding library, the benchmarks and the fuzz targets):
//
//   StartOptions o;
//   o.scene = 1;
//   o.prepare = [](Engine& e) { e.host().setSink(...); };   // before anything is drawn or loaded
//   StartedView view = startView(settings, renderOptions, o); // throws StartError
//   SdlInput events(view.renderer);
//   while (events.poll(view.engine->input())) view.engine->frame();
//
// In order: every layer's types and settings are registered, the settings checked, the engine
// made, the drawing backend started (a window that cannot open falls back to offscreen drawing,
// and no drawing at all is logged and lived with), the scene list read and the first scene loaded.
#include "platform/backend/sdl_renderer.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_error.hpp"
#include "platform/core/settings.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gv {

/// What a program asks of the start besides its settings and drawing options.
struct StartOptions {
    /// The first scene's index in the scene list.
    int scene = 0;
    /// False: no drawing backend at all (logic only: benchmarks of it, fuzzing).
    bool draw = true;
    /// A key that nothing declares stops the start (otherwise it is a warning in the log).
    bool unknownSettingsAreErrors = false;
    /// A fixed frame duration for every frame.
    std::optional<double> frameSeconds;
    /// Without frameSeconds: the fixed frame duration when the view draws offscreen or not at all
    /// (in a window frames then take their real time).
    std::optional<double> offscreenFrameSeconds;
    /// Runs once the engine exists, before the drawing backend starts and the first scene loads:
    /// the host's message sink and hooks.
    std::function<void(Engine&)> prepare;
};

/// A started view: the engine with its first scene loaded, and its drawing backend.
struct StartedView {
    std::unique_ptr<Engine> engine;
    /// The engine's drawing backend; null when nothing draws.
    SdlRenderer* renderer = nullptr;
    /// Whether it draws offscreen (or not at all) rather than into a window.
    bool headless = true;
};

/// Why a view did not start; what() is the first problem.
struct StartError : GameError {
    enum class Stage {
        Settings, // a setting that cannot be used (or, when asked, a key that nothing reads)
        Engine,   // the engine could not be made
        Scene,    // the scene list or the first scene could not be loaded
    };
    StartError(Stage stage, std::vector<std::string> problems);
    Stage stage;
    /// Settings: every problem, one a line ("server.port=abc: not a number"); otherwise one line.
    std::vector<std::string> problems;
};

/// Starts a view on the calling thread (its frame thread from then on). Throws StartError.
StartedView startView(const Settings& settings, RenderOptions render, const StartOptions& options = {});

} // namespace gv
