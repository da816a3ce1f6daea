// gameview: the desktop host of the game view. It drives the game view the way the phone host
// does: host commands come from a script (a file or standard input), host messages go to standard
// output one per line, the log goes to standard error.
#include "command_line.hpp"
#include "common/cli.hpp"
#include "desktop.hpp"
#include "log_file.hpp"
#include "script.hpp"
#include "window.hpp"

#include "platform/backend/sdl_input.hpp"
#include "platform/backend/sdl_renderer.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/resources.hpp"
#include "shell/GameTypes.hpp"
#include "shell/StartView.hpp"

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


/// The lines that say why the program ends early: "gameview: ..." on standard error, and in the
/// log file when there is one (main's, which outlives every line).
LogFile* gLogFile = nullptr;
void report(const std::string& text) {
    std::cerr << "gameview: " << text << std::endl;
    if (gLogFile) gLogFile->writeLine("gameview: " + text);
}

void reportScriptEnd(const ScriptRunner& runner) {
    if (runner.status() == ScriptStatus::Failed) report(runner.error());
}

/// Without a script: what gives the view host commands, as the terminal shows it (`typedHere`)
/// or the window does.
std::string noScriptHint(bool typedHere) {
    const std::string demo = "The battle demo: build/gameview demo/battle.gvs (or demo/run).";
    if (typedHere)
        return "gameview: no script given; type host commands here, one a line (for example changeScene 1), or close "
               "the window. " +
               demo;
    return "No script given, and no terminal to type host commands in. Start gameview from a terminal to type them "
           "there, one a line (for example changeScene 1), or give it a script. " +
           demo + " Ctrl+Q or Escape closes the window.";
}

/// Headless: a fixed frame duration, optionally paced to the wall clock; ends with the script.
int runHeadless(Engine& engine, SdlInput& events, ScriptRunner* runner, const Options& opt, double dt,
                const std::function<void()>& beforeFrame) {
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    std::uint64_t frames = 0;
    const auto pace = [&] {
        // SDL's event queue holds nothing from a person here; draining it keeps it from filling up.
        events.poll(engine.input());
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

/// Window: frames as the display presents them until the window closes or a quit key is pressed
/// (window.hpp); a script runs as frames go, and with --exit-at-end its end closes the program.
int runWindow(Engine& engine, SdlRenderer& view, SdlInput& events, ScriptRunner* runner, const Options& opt,
              double dt, const std::function<void()>& beforeFrame) {
    WindowOptions wo;
    wo.exitAtEnd = opt.exitAtEnd;
    wo.showFrameRate = opt.fps;
    wo.escapeToScene = engine.settings().flag("host.escapeToScene");
    wo.script = opt.script;
    wo.stepSeconds = dt;
    if (!runner) wo.hint = noScriptHint(false);
    WindowHost window(engine, view, events, runner, wo, beforeFrame);
    const int code = window.run();
    if (runner) reportScriptEnd(*runner);
    return code;
}

} // namespace

int main(int argc, char** argv) {
    // Every layer's types and settings, and the desktop host's own settings, before anything reads
    // a setting (the help lists them all).
    registerGameTypes();
    declareDesktopSettings();
    Options opt;
    CLI::App app;
    addOptions(app, opt);
    if (const auto code = cli::parse(app, "gameview", argc, argv)) return *code;

    Vec2i size;
    Settings settings = Settings::defaults();
    std::optional<LogFile> logFile;
    try {
        size = parseSize(opt.size);
        applyDesktopDefaults(settings, executableDir(), std::filesystem::current_path());
        if (!opt.config.empty()) settings.loadFile(opt.config);
        for (const auto& kv : opt.sets) settings.applyOverride(kv);
        if (!opt.logFile.empty()) gLogFile = &logFile.emplace(opt.logFile);
    } catch (const std::exception& e) {
        report(e.what());
        return kExitScriptError;
    }
    // The level is set before the start, which checks the settings (a level that is not one ends
    // the run there) and warns of keys that nothing reads.
    Log::setLevel(opt.verbose ? LogLevel::Debug
                  : opt.quiet ? LogLevel::Warning
                              : parseLogLevel(settings.find("log.level").value_or("info")).value_or(LogLevel::Info));
    if (logFile) logFile->setLevel(Log::level());

    // A script that cannot be read ends the run before a window opens or a scene loads.
    std::ifstream file;
    if (!opt.script.empty() && opt.script != "-") {
        file.open(opt.script);
        if (!file) {
            report("cannot read script " + opt.script);
            return kExitScriptError;
        }
    }

    // Ctrl-C ends the program as usual (also while it waits for standard input), not through
    // SDL's quit event.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
    const double dt = opt.dt.value_or(1.0 / 60.0);

    HostMessages messages(std::cout);
    PlayerIdAnswer playerId(settings);
    messages.onMessage = [&playerId](const std::string& m) { playerId.onMessage(m); };
    RenderOptions ro;
    ro.headless = opt.headless || !gv::displayAvailable();
    ro.width = size.x;
    ro.height = size.y;
    StartOptions so;
    so.scene = opt.scene;
    so.frameSeconds = opt.dt;
    so.offscreenFrameSeconds = dt;
    so.prepare = [&messages](Engine& e) { messages.attach(e); };
    StartedView view;
    try {
        view = startView(settings, ro, so);
    } catch (const StartError& e) {
        if (e.stage != StartError::Stage::Settings) {
            report(e.what());
            return kExitStartup;
        }
        for (const auto& p : e.problems) report("setting " + p);
        return kExitScriptError;
    }
    Engine& engine = *view.engine;
    SdlRenderer* sdl = view.renderer;
    const bool headless = view.headless;

    std::unique_ptr<LineSource> lines;
    if (opt.script == "-") {
        // A window keeps drawing while standard input is quiet; headless, game time only moves
        // on the script's own directives, so reading may block.
        if (headless) lines = std::make_unique<StreamLineSource>(std::cin);
        else lines = std::make_unique<BackgroundLineSource>(std::cin);
    } else if (!opt.script.empty()) {
        lines = std::make_unique<StreamLineSource>(file);
    } else if (!headless && isatty(STDIN_FILENO)) {
        // A person started the window from a terminal without a script: take host commands typed there.
        lines = std::make_unique<BackgroundLineSource>(std::cin);
        std::cerr << noScriptHint(true) << std::endl;
    }
    std::optional<ScriptRunner> runner;
    if (lines) runner.emplace(engine, *lines, messages);

    ScriptRunner* script = runner ? &*runner : nullptr;
    try {
        const auto beforeFrame = [&] { playerId.poll(engine); };
        SdlInput events(sdl);
        if (headless) return runHeadless(engine, events, script, opt, dt, beforeFrame);
        return runWindow(engine, *sdl, events, script, opt, dt, beforeFrame);
    } catch (const std::exception& e) {
        // Frames catch the game's failures themselves; this is the engine itself giving up.
        report(std::string("stopped: ") + e.what());
        return kExitStartup;
    }
}
