// gameview: the desktop host of the game view. It drives the game view the way the phone host
// does: host commands come from a script (a file or standard input), host messages go to standard
// output one per line, the log goes to standard error.
#include "common/cli.hpp"
#include "desktop.hpp"
#include "script.hpp"

#include "platform/backend/sdl_renderer.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "shell/GameTypes.hpp"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

using namespace gv;
using namespace gv::app;

struct Options {
    int scene = 0;
    bool headless = false;
    std::optional<double> dt;
    bool realtime = false;
    std::string config;
    std::vector<std::string> sets;
    bool exitAtEnd = false;
    std::string script;
    std::string size = "1280x720";
    bool verbose = false;
    bool quiet = false;
};

Vec2i parseSize(const std::string& text) {
    const auto x = text.find_first_of("xX");
    std::int32_t w = 0, h = 0;
    if (x == std::string::npos || !tryParseInt(text.substr(0, x), w) || !tryParseInt(text.substr(x + 1), h) || w <= 0 ||
        h <= 0)
        throw GameError("--size: expected WIDTHxHEIGHT in pixels, e.g. 1280x720, not " + text);
    return {w, h};
}

void reportScriptEnd(const ScriptRunner& runner) {
    if (runner.status() == ScriptStatus::Failed) std::cerr << "gameview: " << runner.error() << std::endl;
}

/// Headless: a fixed frame duration, optionally paced to the wall clock; ends with the script.
int runHeadless(Engine& engine, SdlRenderer* sdl, ScriptRunner* runner, const Options& opt, double dt,
                const std::function<void()>& beforeFrame) {
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    std::uint64_t frames = 0;
    const auto pace = [&] {
        // SDL's event queue holds nothing from a person here; draining it keeps it from filling up.
        if (sdl) sdl->pollEvents(engine);
        beforeFrame();
        if (!opt.realtime) return;
        std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(dt * static_cast<double>(frames))));
        ++frames;
    };
    if (!runner) {
        // Without a script there is nothing to wait for: start the scene with one frame and end.
        Log::info("gameview: no script given; ran one frame");
        engine.frame();
        return kExitOk;
    }
    const int code = runner->runToEnd(pace);
    reportScriptEnd(*runner);
    return code;
}

/// Window: frames as the display presents them until the window closes; a script runs as frames
/// go, and with --exit-at-end its end closes the program.
int runWindow(Engine& engine, SdlRenderer& sdl, ScriptRunner* runner, const Options& opt,
              const std::function<void()>& beforeFrame) {
    bool scriptRunning = runner != nullptr;
    while (sdl.pollEvents(engine)) {
        if (scriptRunning) {
            const ScriptStatus st = runner->poll();
            if (st == ScriptStatus::Failed) {
                reportScriptEnd(*runner);
                return runner->exitCode();
            }
            if (st == ScriptStatus::Finished) {
                scriptRunning = false;
                Log::info("gameview: script finished");
                if (opt.exitAtEnd) return kExitOk;
            }
        }
        beforeFrame();
        engine.frame();
    }
    return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    CLI::App app{"gameview: runs the game view on a desktop, in a window or headless, driven by a script of host "
                 "commands and directives. Host messages go to standard output, the log to standard error."};
    cli::addVersion(app, "gameview");
    app.add_option("--scene", opt.scene, "index in the scene list of the scene loaded first (default 0)")
        ->check(cli::wholeIn(0, 2147483647));
    app.add_flag("--headless", opt.headless, "run without a window (also when no display is available)");
    app.add_option("--dt", opt.dt, "fixed frame duration in seconds (default 1/60 when headless)")
        ->check(cli::decimalFrom(0, false));
    app.add_flag("--realtime", opt.realtime, "pace headless frames to the wall clock (one frame per --dt)");
    app.add_option("--config", opt.config, "JSON settings file")->check(CLI::ExistingFile);
    app.add_option("--set", opt.sets, "KEY=VALUE setting, applied after --config (repeatable)")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--exit-at-end", opt.exitAtEnd, "in a window: exit when the script has ended");
    app.add_option("--size", opt.size, "view size WIDTHxHEIGHT in pixels (default 1280x720)");
    auto* verbose = app.add_flag("--verbose", opt.verbose, "show the debug lines too (per-frame traces)");
    app.add_flag("--quiet", opt.quiet, "show only warnings and errors")->excludes(verbose);
    app.add_option("script", opt.script, "script file, or - for standard input");
    if (const auto code = cli::parse(app, argc, argv)) return *code;

    Vec2i size;
    Settings settings = Settings::defaults();
    try {
        size = parseSize(opt.size);
        applyDesktopDefaults(settings, executableDir(), std::filesystem::current_path());
        if (!opt.config.empty()) settings.loadFile(opt.config);
        for (const auto& kv : opt.sets) settings.applyOverride(kv);
    } catch (const std::exception& e) {
        std::cerr << "gameview: " << e.what() << std::endl;
        return kExitScriptError;
    }
    const Settings::Problems problems = settings.check();
    if (!problems.errors.empty()) {
        for (const auto& e : problems.errors) std::cerr << "gameview: setting " << e << std::endl;
        return kExitScriptError;
    }
    Log::setLevel(opt.verbose ? LogLevel::Debug
                  : opt.quiet ? LogLevel::Warning
                              : parseLogLevel(settings.get("log.level", "info")).value_or(LogLevel::Info));
    for (const auto& w : problems.warnings) Log::warning("gameview: " + w);

    // Ctrl-C ends the program as usual (also while it waits for standard input), not through
    // SDL's quit event.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    bool headless = opt.headless || !gv::displayAvailable();
    const double dt = opt.dt.value_or(1.0 / 60.0);

    registerGameTypes();
    Engine engine(settings);
    HostMessages messages(std::cout);
    messages.attach(engine);
    PlayerIdAnswer playerId(settings);
    messages.onMessage = [&playerId](const std::string& m) { playerId.onMessage(m); };
    engine.setViewSize(size);

    SdlRenderer* sdl = nullptr;
    RenderOptions ro;
    ro.width = size.x;
    ro.height = size.y;
    if (!headless) {
        try {
            auto r = createSdlRenderer(ro);
            sdl = r.get();
            engine.setRenderer(std::move(r));
        } catch (const std::exception& e) {
            Log::error(std::string("gameview: cannot open a window (") + e.what() + "); running headless");
            headless = true;
        }
    }
    if (headless) {
        ro.headless = true;
        try {
            auto r = createSdlRenderer(ro);
            sdl = r.get();
            engine.setRenderer(std::move(r));
        } catch (const std::exception& e) {
            Log::error(std::string("gameview: no offscreen drawing (") + e.what() + "); @screenshot will fail");
        }
    }
    if (headless || opt.dt) engine.clock().setFixedFrameDuration(dt);

    try {
        engine.loadSceneListFromContent();
        engine.loadScene(opt.scene);
    } catch (const std::exception& e) {
        std::cerr << "gameview: cannot start scene " << opt.scene << " from " << settings.get("content.dir") << ": "
                  << e.what() << std::endl;
        return kExitStartup;
    }

    std::ifstream file;
    std::unique_ptr<LineSource> lines;
    if (opt.script == "-") {
        // A window keeps drawing while standard input is quiet; headless, game time only moves
        // on the script's own directives, so reading may block.
        if (headless) lines = std::make_unique<StreamLineSource>(std::cin);
        else lines = std::make_unique<BackgroundLineSource>(std::cin);
    } else if (!opt.script.empty()) {
        file.open(opt.script);
        if (!file) {
            std::cerr << "gameview: cannot read script " << opt.script << std::endl;
            return kExitScriptError;
        }
        lines = std::make_unique<StreamLineSource>(file);
    } else if (!headless && isatty(STDIN_FILENO)) {
        // A person started the window from a terminal without a script: take host commands typed there.
        lines = std::make_unique<BackgroundLineSource>(std::cin);
        std::cerr << "gameview: no script given; type host commands here, one a line (for example changeScene 1), "
                     "or close the window. The battle demo: build/gameview demo/battle.gvs (or demo/run)"
                  << std::endl;
    }
    std::optional<ScriptRunner> runner;
    if (lines) runner.emplace(engine, *lines, messages);

    ScriptRunner* script = runner ? &*runner : nullptr;
    try {
        const auto beforeFrame = [&] { playerId.poll(engine); };
        if (headless) return runHeadless(engine, sdl, script, opt, dt, beforeFrame);
        return runWindow(engine, *sdl, script, opt, beforeFrame);
    } catch (const std::exception& e) {
        // Frames catch the game's failures themselves; this is the engine itself giving up.
        std::cerr << "gameview: stopped: " << e.what() << std::endl;
        return kExitStartup;
    }
}
