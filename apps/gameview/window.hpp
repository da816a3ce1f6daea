#pragma once
// The desktop host's window: frames as the display presents them, the script as frames go, and
// the host's own keys (windowKeys(): fullscreen, quit, screenshot, pause and single step, the
// frame-rate line), which the scenes never see. The title names the scene and the script; lines
// drawn over the view show the frame rate, the pause, and a hint when there is nothing to drive
// the view.
#include "script.hpp"

#include "platform/backend/sdl_input.hpp"
#include "platform/backend/sdl_renderer.hpp"
#include "platform/core/engine.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gv::app {

/// What a key of the window does for the host.
enum class WindowAction { Fullscreen, Quit, Screenshot, Pause, Step, FrameRate };

/// One action of the window's keys as --help and docs/gameview.md list it.
struct WindowKeyInfo {
    std::string keys; // "F11, Alt+Enter"
    std::string effect;
};
/// Every action with its keys, in the order the help lists them.
std::vector<WindowKeyInfo> windowKeys();

struct WindowOptions {
    /// Exit when the script has ended.
    bool exitAtEnd = false;
    /// The frame-rate line is shown from the start.
    bool showFrameRate = false;
    /// Escape goes to the scene (as a phone's back key would) instead of closing the window.
    bool escapeToScene = false;
    /// The script as the title names it: a file, "-" for standard input, empty for none.
    std::string script;
    /// Where F12 writes its screenshots.
    std::filesystem::path screenshots = "out";
    /// Shown over the view while not empty (no script and no terminal to type commands in).
    std::string hint;
    /// The game time of a frame run while paused (without --dt, frames take their real time, and
    /// the time of a pause is not game time).
    double stepSeconds = 1.0 / 60.0;
};

class WindowHost {
public:
    /// Takes the host's keys from `events` and draws its lines over `view`'s frames; `beforeFrame`
    /// runs before each frame.
    WindowHost(Engine& engine, SdlRenderer& view, SdlInput& events, ScriptRunner* script, WindowOptions options,
               std::function<void()> beforeFrame = {});
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    /// One turn of the loop: the window's events (the host's keys among them), then a frame, or
    /// while paused the last frame drawn again. False once the loop has ended: the window was
    /// closed, a quit key was pressed, or the script ended (failed, or with exitAtEnd).
    bool turn();
    /// Turns until the loop ends; returns the exit code.
    int run();
    /// 0, or the script's exit code when it failed.
    int exitCode() const { return exitCode_; }

    /// Paused with Pause or P: the engine is (Engine::pause, so sounds stop too).
    bool paused() const { return engine_.paused(); }
    bool frameRateShown() const { return showFrameRate_; }
    /// The frame-rate line ("16.7 ms a frame, 60 fps"), empty until frames have been counted.
    const std::string& frameRateText() const { return frameRate_; }
    const std::string& title() const { return title_; }

private:
    /// The action of a key press now, if it is one of the host's.
    std::optional<WindowAction> actionFor(const KeyPress& key) const;
    void act(WindowAction action);
    bool end(int code);
    void frame(bool oneStep);
    void countFrame();
    void redrawPaused();
    void takeScreenshot();
    void updateTitle();
    void drawOverlay(DrawContext& ctx) const;

    Engine& engine_;
    SdlRenderer& view_;
    SdlInput& events_;
    ScriptRunner* script_;
    WindowOptions options_;
    std::function<void()> beforeFrame_;

    bool quit_ = false;
    bool done_ = false;
    int exitCode_ = 0;
    int steps_ = 0; // frames asked for with "." while paused
    bool showFrameRate_ = false;
    bool scriptRunning_ = false;
    std::string title_;
    std::string frameRate_;
    std::chrono::steady_clock::time_point countStart_{};
    int counted_ = 0;
    bool drawFailed_ = false; // a paused redraw failed: said once
};

} // namespace gv::app
