/*
 * Runs the engine in a desktop window. Each turn() takes in the window's events, lets the script
 * go on until it needs a frame, runs that frame and refreshes the title. The host's keys act
 * during the event poll, through a callback, and leave their result in the engine's pause state,
 * quit_ and steps_, which turn() reads straight after. While paused, the script and the engine's
 * frames stand still and the scene is only drawn again, unless a single step was asked for. One
 * table of bindings serves both the key lookup and the help text.
 */
#include "window.hpp"

#include "platform/core/draw.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <system_error>

namespace gv::app {

namespace {

namespace fs = std::filesystem;

/// A key of the window: its name as the input names keys, the modifiers it needs.
struct Binding {
    WindowAction action;
    std::string_view key;
    bool ctrl = false, alt = false;
};

// Keys the scenes do not use. Escape and "." are the host's only at times (actionFor).
constexpr Binding kBindings[] = {
    {WindowAction::Fullscreen, "f11"},
    {WindowAction::Fullscreen, "return", false, true},
    {WindowAction::Fullscreen, "enter", false, true}, // the keypad's
    {WindowAction::Quit, "q", true},
    {WindowAction::Quit, "escape"},
    {WindowAction::Screenshot, "f12"},
    {WindowAction::Pause, "pause"},
    {WindowAction::Pause, "p"},
    {WindowAction::Step, "."},
    {WindowAction::FrameRate, "f3"},
};

// The rows of this table set the order of the help; an action without a row would not be listed
// there, even if a key is bound to it.
struct ActionHelp {
    WindowAction action;
    std::string_view effect;
};
constexpr ActionHelp kActionHelp[] = {
    {WindowAction::Fullscreen, "fullscreen on or off"},
    {WindowAction::Quit, "quit (Escape goes to the scene instead with --set host.escapeToScene=true)"},
    {WindowAction::Screenshot, "a screenshot of the view to out/gameview-NNN.png"},
    {WindowAction::Pause, "pause, or go on"},
    {WindowAction::Step, "while paused: one frame"},
    {WindowAction::FrameRate, "the frame time and frames per second on the view, or not (--fps shows them from the start)"},
};

/// "Ctrl+Q", "Alt+Enter", "F11", ".".
std::string label(const Binding& b) {
    std::string key = b.key == "return" || b.key == "enter" ? "Enter" : std::string(b.key);
    key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    return std::string(b.ctrl ? "Ctrl+" : "") + (b.alt ? "Alt+" : "") + key;
}

// The lines over the view: white on a dark box, in view pixels from the top-left.
constexpr int kTextPx = 16;
constexpr float kMargin = 8, kPad = 6;
// Corners run bottom-left, bottom-right, top-right, top-left, the same order as the boxes in
// drawBox(), where y grows downwards.
constexpr Vec2 kFullUv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

/// Draws `text` in a box whose top-left is (x, y); returns the box's height.
float drawBox(DrawContext& ctx, const std::string& text, float x, float y, int wrap) {
    const auto img = ctx.text(text, kTextPx, wrap, TextAlign::Left);
    if (!img) return 0;
    const float w = img->width + 2 * kPad, h = img->height + 2 * kPad;
    const Vec2 box[4] = {{x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
    ctx.quad(nullptr, box, kFullUv, Color{0, 0, 0, 0.65f});
    const float tx = x + kPad, ty = y + kPad;
    const Vec2 p[4] = {{tx, ty + img->height}, {tx + img->width, ty + img->height}, {tx + img->width, ty}, {tx, ty}};
    ctx.textQuad(*img, p, Color{1, 1, 1, 1});
    return h;
}

} // namespace

// Bindings with the same label are listed once: F11, Alt with "return" and Alt with the keypad's
// "enter" come out as "F11, Alt+Enter".
std::vector<WindowKeyInfo> windowKeys() {
    std::vector<WindowKeyInfo> out;
    for (const ActionHelp& a : kActionHelp) {
        std::vector<std::string> labels;
        for (const Binding& b : kBindings)
            if (b.action == a.action && std::find(labels.begin(), labels.end(), label(b)) == labels.end())
                labels.push_back(label(b));
        std::string keys;
        for (const std::string& l : labels) keys += (keys.empty() ? "" : ", ") + l;
        out.push_back({keys, std::string(a.effect)});
    }
    return out;
}

// Both hooks keep a pointer to this object, so it must stay at its address until the destructor
// removes them. The key hook returns true only for a key that the host acted on.
WindowHost::WindowHost(Engine& engine, SdlRenderer& view, SdlInput& events, ScriptRunner* script,
                       WindowOptions options, std::function<void()> beforeFrame)
    : engine_(engine), view_(view), events_(events), script_(script), options_(std::move(options)),
      beforeFrame_(std::move(beforeFrame)), showFrameRate_(options_.showFrameRate), scriptRunning_(script != nullptr) {
    // Each key acts as it comes, so that "." after P in the same events steps the paused view.
    events_.setHostKeys([this](const KeyPress& key) {
        const auto action = actionFor(key);
        if (action) act(*action);
        return action.has_value();
    });
    view_.overlay = [this](DrawContext& ctx) { drawOverlay(ctx); };
    updateTitle();
}

// Removes the hooks first, as they would call into a destroyed object, then resumes so that the
// engine is not left paused.
WindowHost::~WindowHost() {
    events_.setHostKeys({});
    view_.overlay = nullptr;
    engine_.resume();
}

// Modifiers must match exactly, so Ctrl+P is not the pause key, and "return" without Alt is no
// host key. Escape with escapeToScene set, and "." while not paused, also give no action.
std::optional<WindowAction> WindowHost::actionFor(const KeyPress& key) const {
    for (const Binding& b : kBindings) {
        if (b.key != key.name || b.ctrl != key.ctrl || b.alt != key.alt) continue;
        if (b.action == WindowAction::Quit && b.key == "escape" && options_.escapeToScene) continue;
        if (b.action == WindowAction::Step && !paused()) continue;
        return b.action;
    }
    return std::nullopt;
}

bool WindowHost::end(int code) {
    done_ = true;
    exitCode_ = code;
    return false;
}

bool WindowHost::turn() {
    if (done_) return false;
    const bool open = events_.poll(engine_.input());
    if (!open || quit_) return end(kExitOk);
    // The script is not polled here, because each NeedsFrame it returns must be followed by
    // exactly one frame, and none runs now.
    if (paused() && steps_ == 0) {
        redrawPaused();
        updateTitle();
        return true;
    }
    const bool oneStep = paused();
    // One step is used up per turn, so two presses of "." in the same events run two frames over
    // two turns.
    if (steps_ > 0) --steps_;
    if (scriptRunning_) {
        const ScriptStatus st = script_->poll();
        // A failed script closes the window whatever exitAtEnd says; a finished one leaves it open
        // unless exitAtEnd is set.
        if (st == ScriptStatus::Failed) return end(script_->exitCode());
        if (st == ScriptStatus::Finished) {
            scriptRunning_ = false;
            Log::info("gameview: script finished");
            if (options_.exitAtEnd) return end(kExitOk);
        }
    }
    if (beforeFrame_) beforeFrame_();
    frame(oneStep);
    updateTitle();
    return true;
}

int WindowHost::run() {
    while (turn()) {
    }
    return exitCode_;
}

void WindowHost::act(WindowAction action) {
    switch (action) {
    case WindowAction::Fullscreen:
        try {
            view_.setFullscreen(!view_.fullscreen());
        } catch (const std::exception& e) {
            Log::warning(std::string("gameview: ") + e.what());
        }
        break;
    case WindowAction::Screenshot:
        takeScreenshot();
        break;
    case WindowAction::Pause:
        // The engine's pause stops the sounds too, and its resume has the next frame take one
        // nominal frame of game time, whatever real time the pause took.
        if (paused()) engine_.resume();
        else engine_.pause();
        steps_ = 0;
        // Lets redrawPaused() log a drawing error again, once for each pause.
        drawFailed_ = false;
        Log::info(paused() ? "gameview: paused (Pause or P goes on, . runs one frame)" : "gameview: going on");
        break;
    case WindowAction::Step:
        ++steps_;
        break;
    case WindowAction::FrameRate:
        showFrameRate_ = !showFrameRate_;
        break;
    case WindowAction::Quit:
        quit_ = true; // turn() ends the loop after the events
        break;
    }
}

// With a measured clock, a single step gets a fixed duration of stepSeconds for this one frame, so
// game time does not depend on how long the pause took. The clock then goes back to measuring. A
// clock that already has a fixed duration is left as it is.
void WindowHost::frame(bool oneStep) {
    Clock& clock = engine_.clock();
    const bool measured = !clock.fixedFrameDuration();
    if (oneStep && measured) clock.setFixedFrameDuration(options_.stepSeconds);
    engine_.frame();
    if (oneStep && measured) clock.setFixedFrameDuration(std::nullopt);
    countFrame();
}

// Averages over at least half a second. If the 31st count comes 0.5 s after the first, 30 frames
// were drawn between them, which gives "16.7 ms a frame, 60 fps". The first count always measures
// 0 s and returns early, so the division below has at least one frame.
void WindowHost::countFrame() {
    // Real time, whatever the game time of a frame: the line says how fast the window draws.
    const auto now = std::chrono::steady_clock::now();
    if (counted_ == 0) countStart_ = now;
    ++counted_;
    const double seconds = std::chrono::duration<double>(now - countStart_).count();
    if (seconds < 0.5) return;
    const int frames = counted_ - 1; // frames drawn between the first and the last count
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms a frame, %.0f fps", 1000.0 * seconds / frames, frames / seconds);
    frameRate_ = text;
    // The frame just counted is also the start of the next stretch, hence 1 and not 0.
    counted_ = 1;
    countStart_ = now;
}

void WindowHost::redrawPaused() {
    // Nothing moves while paused, but the window is drawn again (after a resize, for the lines
    // over it) at the display's rate.
    if (!engine_.scene() || !engine_.renderer()) return;
    // A failed redraw does not end the window. It would fail again on each turn, so the error is
    // logged only the first time.
    try {
        engine_.renderer()->render(*engine_.scene());
    } catch (const std::exception& e) {
        if (!drawFailed_) Log::error(std::string("gameview: drawing the paused view failed: ") + e.what());
        drawFailed_ = true;
    }
}

// Takes the lowest free number: with 001 and 003 present it writes gameview-002.png. The width of
// three is a minimum, so 1000 gives gameview-1000.png. Errors from the folder calls go into ec and
// are not thrown.
void WindowHost::takeScreenshot() {
    std::error_code ec;
    fs::create_directories(options_.screenshots, ec);
    fs::path path;
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "gameview-%03d.png", n);
        path = options_.screenshots / name;
        if (!fs::exists(path, ec)) break;
    }
    try {
        view_.screenshot(path.string());
        Log::info("gameview: screenshot written to " + path.string());
    } catch (const std::exception& e) {
        Log::error("gameview: screenshot " + path.string() + ": " + e.what());
    }
}

// Builds, for example, "Menu (scene 0) - standard input - paused - gameview". It runs on every
// turn that goes on, so the window is told only when the text has changed.
void WindowHost::updateTitle() {
    std::string title;
    if (const Scene* s = engine_.scene()) title = s->name() + " (scene " + std::to_string(s->index()) + ") - ";
    title += options_.script.empty() ? "no script" : options_.script == "-" ? "standard input" : options_.script;
    if (paused()) title += " - paused";
    title += " - gameview";
    if (title == title_) return;
    title_ = title;
    view_.setTitle(title_);
}

void WindowHost::drawOverlay(DrawContext& ctx) const {
    const Vec2 view = ctx.viewSize();
    // A view 800 pixels wide leaves 800 - 2 * (8 + 6) = 772 for the text. The lower bound of 1
    // keeps the width positive in a tiny window.
    const int wrap = std::max(1, static_cast<int>(view.x - 2 * (kMargin + kPad)));
    float y = kMargin;
    if (showFrameRate_) y += drawBox(ctx, frameRate_.empty() ? "counting frames" : frameRate_, kMargin, y, wrap) + kMargin;
    if (paused()) y += drawBox(ctx, "paused: Pause or P goes on, . runs one frame", kMargin, y, wrap) + kMargin;
    if (!options_.hint.empty()) drawBox(ctx, options_.hint, kMargin, y, wrap);
}

} // namespace gv::app
