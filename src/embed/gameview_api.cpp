// The C API of the game view (include/gameview/gameview.h). Each view owns one frame thread that
// builds the engine, runs every frame, screenshot and teardown, and ends with the view: drawing
// contexts and scene objects never change threads, and a JNI host attaches exactly that thread.
// Calls from other threads hand work to it and wait; host commands go straight into the host
// bridge's queue, which is safe from any thread. A call made on the frame thread itself (from
// the receiver or a log callback) never waits for it: it does its work there and then, or is
// refused when that cannot be done in the middle of a frame (gv_step, gv_destroy). A call from a
// log callback on another thread never waits either: that thread may be one the frame thread is
// about to wait for (the world map's receive thread), so the calls that wait are refused there.
#include <gameview/gameview.h>

#include "platform/backend/sdl_input.hpp"
#include "platform/backend/sdl_renderer.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/settings.hpp"
#include "platform/core/text.hpp"
#include "platform/io/resources.hpp"
#include "shell/GameTypes.hpp"
#include "shell/LinkState.hpp"
#include "shell/StartView.hpp"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace gv::embed {
namespace {

thread_local std::string lastError;
// Set while this thread runs the host's log callback.
thread_local bool inLogCallback = false;

// Must run on the thread that made the API call, because the text is kept per thread. Work done on
// the frame thread therefore returns its code and text as a pair, and the waiting caller passes
// them in here.
int fail(int code, std::string text) {
    lastError = std::move(text);
    return code;
}

// The embedding's own settings; every other key is the game view's, checked by Settings::check.
bool isViewKey(std::string_view key) {
    return key == "view.headless" || key == "view.width" || key == "view.height" || key == "view.scene" ||
           key == "frame.seconds" || key == "log.stderr" || key == "view.window";
}

// Accepts just these lower-case spellings; other text returns false and leaves `out` untouched.
// The comma form assigns first and then returns true for "understood", so "no" gives out = false
// with a true result.
bool parseBool(const std::string& v, bool& out) {
    if (v == "true" || v == "1" || v == "yes") return out = true, true;
    if (v == "false" || v == "0" || v == "no") return out = false, true;
    return false;
}

/// The largest side of a view, in pixels (view.width, view.height, gv_resize).
constexpr int kMaxViewSide = 16384;

/// What the embedding reads from the settings before the engine starts.
struct ViewOptions {
    bool headless = true;
    int width = 1280, height = 720;
    int scene = 0;
    double frameSeconds = 1.0 / 60.0;
    std::optional<bool> logToStderr; // unset: standard error only when there is no log callback
    std::uintptr_t window = 0;       // a window of the host's to draw into
};

/// Checks one of the embedding's own settings and stores it in `opt`; "" when it is fine.
std::string applyViewSetting(const std::string& key, const std::string& value, ViewOptions& opt) {
    std::int32_t i = 0;
    double d = 0;
    bool b = false;
    if (key == "view.width" || key == "view.height") {
        if (!(tryParseInt(value, i) && i > 0 && i <= kMaxViewSide))
            return "setting " + key + " must be a whole number of pixels from 1 to " + std::to_string(kMaxViewSide) +
                   ", not \"" + value + "\"";
        (key == "view.width" ? opt.width : opt.height) = i;
    } else if (key == "view.scene") {
        if (!(tryParseInt(value, i) && i >= 0))
            return "setting view.scene must be a scene index (0 or more), not \"" + value + "\"";
        opt.scene = i;
    } else if (key == "frame.seconds") {
        if (!(tryParseDouble(value, d) && d > 0 && d <= 10))
            return "setting frame.seconds must be a duration above 0 and at most 10 seconds, not \"" + value + "\"";
        opt.frameSeconds = d;
    } else if (key == "view.headless") {
        if (!parseBool(value, b)) return "setting view.headless must be true or false, not \"" + value + "\"";
        opt.headless = b;
    } else if (key == "view.window") {
        char* end = nullptr;
        errno = 0;
        const unsigned long long id = std::strtoull(value.c_str(), &end, 0);
        if (value.empty() || value[0] == '-' || *end || errno || id == 0 || id > UINTPTR_MAX)
            return "setting view.window must be the host window's handle (an X11 Window id, e.g. 0x1a00007), not \"" +
                   value + "\"";
        opt.window = static_cast<std::uintptr_t>(id);
    } else if (key == "log.stderr") {
        if (!parseBool(value, b)) return "setting log.stderr must be true or false, not \"" + value + "\"";
        opt.logToStderr = b;
    }
    return {};
}

void applyLogLevel(const std::string& name);

int toApiLevel(LogLevel l) {
    switch (l) {
    case LogLevel::Debug: return GV_LOG_DEBUG;
    case LogLevel::Info: return GV_LOG_INFO;
    case LogLevel::Warning: return GV_LOG_WARNING;
    case LogLevel::Error: break;
    }
    return GV_LOG_ERROR;
}

LogLevel fromApiLevel(int level) {
    return level <= GV_LOG_DEBUG ? LogLevel::Debug
           : level == GV_LOG_INFO ? LogLevel::Info
           : level == GV_LOG_WARNING ? LogLevel::Warning
                                     : LogLevel::Error;
}

/// The data folder of the installed copy this library was loaded from (<prefix>/share/gameview
/// beside <prefix>/lib/libgameview.so); empty when it runs from elsewhere (a build tree, an app).
std::filesystem::path installedData() {
#ifdef GV_DATA_FROM_LIB
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&gv_create), &info) || !info.dli_fname) return {};
    std::error_code ec;
    const auto lib = std::filesystem::canonical(info.dli_fname, ec).parent_path();
    if (ec) return {};
    const auto data = (lib / GV_DATA_FROM_LIB).lexically_normal();
    if (std::filesystem::is_regular_file(data / "content" / "scenes.json", ec)) return data;
#endif
    return {};
}

/// The installed copy's files for what the host left unset: the content, the generated resources,
/// the sample image database and sounds, so a host of an installed copy names no path.
void applyInstalledDefaults(Settings& s, const std::set<std::string>& given) {
    const auto data = installedData();
    if (data.empty()) return;
    std::error_code ec;
    const auto set = [&](const char* key, const std::filesystem::path& file, const std::string& value) {
        if (!given.count(key) && std::filesystem::exists(file, ec)) s.set(key, value);
    };
    set("content.dir", data / "content", (data / "content").string());
    set("content.generated", data / "generated", (data / "generated").string());
    set("images.database", data / "ww2_data.db", (data / "ww2_data.db").string());
    set("audio.folder", data / "files", "file://" + (data / "files").string() + "/");
}

/// The game view's own check of its settings: a bad value or an unknown key; "" when all is fine.
std::string checkGameSettings(const Settings& s) {
    // Every layer declares its settings with its types (once per process).
    registerGameTypes();
    const Settings::Problems p = s.check();
    if (!p.errors.empty()) return p.errors.front();
    if (!p.warnings.empty()) return p.warnings.front();
    return {};
}

class View {
public:
    View(Settings settings, ViewOptions options, gv_callbacks callbacks)
        : settings_(std::move(settings)), options_(options), callbacks_(callbacks) {
        // Only the message callback and its user pointer can be replaced later, through setSink;
        // the thread hooks keep using the user pointer in callbacks_.
        sinkFn_ = callbacks.message;
        sinkUser_ = callbacks.user;
    }

    /// Starts the frame thread and waits until the first scene has loaded (or failed to).
    int start() {
        // The thread borrows this local promise by reference: start stays blocked on the result
        // until run has filled it, and run must not touch it afterwards.
        std::promise<std::pair<int, std::string>> started;
        auto result = started.get_future();
        thread_ = std::thread([this, &started] { run(started); });
        auto [code, text] = result.get();
        if (code != GV_OK) {
            // After a failed build the thread tears down and ends by itself. It has to be joined
            // before the View is destroyed, because destroying a joinable std::thread terminates
            // the process.
            thread_.join();
            return fail(code, text);
        }
        return GV_OK;
    }

    int post(const char* name, const char* payload) {
        auto lock = lockEngine();
        if (int c = usable(); c != GV_OK) return c;
        return queued(engine_->host().post(name, payload ? payload : ""));
    }

    int setSetting(std::string key, std::string value) {
        auto lock = lockEngine();
        if (int c = usable(); c != GV_OK) return c;
        Engine* e = engine_.get();
        return queued(engine_->host().postAction("setting " + key, [e, key, value] {
            e->settings().set(key, value);
            if (key == "log.level") applyLogLevel(value);
        }));
    }

    int echo(std::string value) {
        auto lock = lockEngine();
        if (int c = usable(); c != GV_OK) return c;
        Engine* e = engine_.get();
        return queued(engine_->host().postAction("echo", [e, value] {
            e->host().callStatic(e->settings().text("host.receiverClass"), "receiveMessage", value);
        }));
    }

    int input(std::string description, std::function<void(Input&)> fn) {
        auto lock = lockEngine();
        if (int c = usable(); c != GV_OK) return c;
        Engine* e = engine_.get();
        return queued(engine_->host().postAction(std::move(description), [e, fn] { fn(e->input()); }));
    }

    void setSink(gv_message_fn fn, void* user) {
        // Both fields change under one lock, so deliver cannot pair a new function with an old
        // user pointer. A null function sends messages to standard output instead.
        std::lock_guard lock(sinkMutex_);
        sinkFn_ = fn;
        sinkUser_ = user;
    }

    int step(double seconds) {
        if (onFrameThread()) return fail(GV_ERR_STATE, "gv_step cannot run a frame from inside the frame (a host message or log line)");
        return runOnFrameThread("gv_step", [this, seconds]() -> std::pair<int, std::string> {
            {
                std::lock_guard lock(mutex_);
                if (running_) return {GV_ERR_STATE, "the view runs its own frames (gv_start); gv_stop first"};
                if (paused_) return {GV_ERR_STATE, "the view is paused (gv_pause); gv_resume first"};
            }
            if (engine_->host().unloaded()) return {GV_ERR_STATE, "the game view was unloaded by onClose"};
            engine_->clock().setFixedFrameDuration(seconds);
            return frame();
        });
    }

    int startFrames() {
        // Only sets the flag and wakes the loop, without waiting for a frame, so a host message
        // handler on the frame thread may call this too.
        std::lock_guard lock(mutex_);
        if (quit_) return fail(GV_ERR_HANDLE, "the view is being destroyed");
        if (unloaded_) return fail(GV_ERR_STATE, "the game view was unloaded by onClose");
        running_ = true;
        cv_.notify_all();
        return GV_OK;
    }

    int stopFrames() {
        if (int c = mayWait("gv_stop"); c != GV_OK) return c;
        {
            std::lock_guard lock(mutex_);
            running_ = false;
            cv_.notify_all();
        }
        // On the frame thread the frame under way is the caller's: no other follows it. Elsewhere an
        // empty job runs after the frame under way: when it is done, frames have stopped.
        if (onFrameThread()) return GV_OK;
        return runOnFrameThread("gv_stop", [] { return std::pair<int, std::string>{GV_OK, {}}; });
    }

    int screenshot(std::string path) {
        return runOnFrameThread("gv_screenshot", [this, path]() -> std::pair<int, std::string> {
            if (!engine_->renderer()) return {GV_ERR_FAILED, "the view has no drawing backend"};
            if (auto refused = midDrawing("gv_screenshot")) return *refused;
            if (auto refused = withoutSurface("gv_screenshot")) return *refused;
            try {
                engine_->renderer()->screenshot(path);
            } catch (const std::exception& e) {
                return {GV_ERR_FAILED, e.what()};
            }
            return {GV_OK, {}};
        });
    }

    int pixels(unsigned char* rgba, std::size_t capacity, int* width, int* height) {
        return runOnFrameThread("gv_pixels", [=, this]() -> std::pair<int, std::string> {
            auto* sdl = dynamic_cast<SdlRenderer*>(engine_->renderer());
            if (!sdl) return {GV_ERR_FAILED, "the view has no drawing backend"};
            if (auto refused = midDrawing("gv_pixels")) return *refused;
            const Vec2i size = sdl->viewSize();
            *width = size.x;
            *height = size.y;
            const std::size_t need = static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * 4;
            if (!rgba) return {GV_OK, {}};
            if (auto refused = withoutSurface("gv_pixels")) return *refused;
            if (capacity < need)
                return {GV_ERR_ARGUMENT, "the buffer holds " + std::to_string(capacity) + " bytes; the view needs " +
                                             std::to_string(need)};
            try {
                const auto px = sdl->readPixels();
                std::memcpy(rgba, px.data(), std::min(need, px.size()));
            } catch (const std::exception& e) {
                return {GV_ERR_FAILED, e.what()};
            }
            return {GV_OK, {}};
        });
    }

    int countObjects(std::string tag, int* count) {
        return runOnFrameThread("gv_count_objects", [this, tag, count]() -> std::pair<int, std::string> {
            Scene* scene = engine_->scene();
            *count = scene ? static_cast<int>(scene->findWithTag(tag).size()) : 0;
            return {GV_OK, {}};
        });
    }

    // ---- the host's lifecycle ----

    /// Frames stop after the one under way (own frames and steps alike), then sounds; commands
    /// and input still queue, the server link stays.
    int pause() {
        if (int c = mayWait("gv_pause"); c != GV_OK) return c;
        {
            std::lock_guard lock(mutex_);
            if (quit_) return fail(GV_ERR_HANDLE, "the view is being destroyed");
            paused_ = true;
            cv_.notify_all();
        }
        return runOnFrameThread("gv_pause", [this]() -> std::pair<int, std::string> {
            engine_->pause();
            return {GV_OK, {}};
        });
    }

    /// Frames go on where they stopped: own frames pace themselves from now, and the first one
    /// takes one nominal frame, whatever time the pause took.
    int resume() {
        return runOnFrameThread("gv_resume", [this]() -> std::pair<int, std::string> {
            engine_->resume();
            std::lock_guard lock(mutex_);
            paused_ = false;
            wasRunning_ = false;
            cv_.notify_all();
            return {GV_OK, {}};
        });
    }

    /// The view takes a new size at once: the drawing target, the camera's view and the UI's
    /// layout follow, touches map onto it, and the scene is drawn again at that size.
    int resize(int width, int height) {
        return runOnFrameThread("gv_resize", [this, width, height]() -> std::pair<int, std::string> {
            if (auto refused = midDrawing("gv_resize")) return *refused;
            if (sdl_) sdl_->resize(width, height);
            engine_->setViewSize({width, height});
            redraw();
            return {GV_OK, {}};
        });
    }

    int surfaceLost() {
        return runOnFrameThread("gv_surface_lost", [this]() -> std::pair<int, std::string> {
            if (!sdl_) return {GV_ERR_FAILED, "the view has no drawing backend"};
            if (auto refused = midDrawing("gv_surface_lost")) return *refused;
            sdl_->loseSurface();
            return {GV_OK, {}};
        });
    }

    int surfaceRestored() {
        return runOnFrameThread("gv_surface_restored", [this]() -> std::pair<int, std::string> {
            if (!sdl_) return {GV_ERR_FAILED, "the view has no drawing backend"};
            if (auto refused = midDrawing("gv_surface_restored")) return *refused;
            sdl_->restoreSurface();
            redraw();
            return {GV_OK, {}};
        });
    }

    /// Ends the frame thread, which tears the engine down first.
    int destroy() {
        if (onFrameThread()) return fail(GV_ERR_STATE, "gv_destroy cannot end the frame thread from inside it (a host message or log line)");
        if (int c = mayWait("gv_destroy"); c != GV_OK) return c;
        {
            // What waits is dropped now, not run: a frame under way ends after its command. The
            // queue closes before anything says the view is going: a command that waits for that
            // (a host message that posts until it is refused) must find nothing behind it.
            auto lock = lockEngine();
            if (engine_) dropped_ += engine_->host().close();
            destroying_ = true;
        }
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            running_ = false;
            cv_.notify_all();
        }
        std::lock_guard lock(destroyMutex_);
        if (thread_.joinable()) thread_.join();
        return GV_OK;
    }

    /// The process is ending (exit() from any thread, the JVM's exit) with this view open: ends
    /// the frame thread after the frame under way when that can be waited for. False when it
    /// cannot: the caller is the frame thread itself, or the frame thread is inside the host's
    /// callback (where an exiting host may hold it for good), or it does not end in time.
    bool endAtExit() {
        if (onFrameThread() || inHost_.load() > 0) return false;
        std::unique_lock lock(mutex_);
        quit_ = true;
        running_ = false;
        cv_.notify_all();
        if (!cv_.wait_for(lock, std::chrono::seconds(5), [this] { return finished_; })) return false;
        lock.unlock();
        std::lock_guard joining(destroyMutex_);
        if (thread_.joinable()) thread_.join();
        return true;
    }

private:
    using Job = std::function<std::pair<int, std::string>()>;
    // A job with the promise its caller waits on. The queue and the caller share it, so it lives
    // until both have let go.
    struct Pending {
        Job job;
        std::promise<std::pair<int, std::string>> done;
    };

    // A default thread id equals that of no running thread, so this is false for every caller
    // before run sets the id and after it clears it.
    bool onFrameThread() const { return frameThreadId_.load() == std::this_thread::get_id(); }

    /// GV_OK when the calling thread may wait for the frame thread: not from a log callback on
    /// another thread (the frame thread may be waiting for that one).
    int mayWait(const char* what) const {
        if (inLogCallback && !onFrameThread())
            return fail(GV_ERR_STATE, std::string(what) + " cannot wait for the frame thread from inside a log callback");
        return GV_OK;
    }

    /// The engine lock for calls from other threads. The frame thread owns the engine and may hold
    /// the lock already (building or tearing down, when a log callback calls in): it takes none.
    std::unique_lock<std::mutex> lockEngine() const {
        return onFrameThread() ? std::unique_lock<std::mutex>() : std::unique_lock<std::mutex>(engineMutex_);
    }

    /// A host bridge's answer to a post as a result code.
    static int queued(const std::optional<PostRefusal>& refused) {
        if (!refused) return GV_OK;
        switch (refused->why) {
        case PostRefusal::Why::Full: return fail(GV_ERR_FULL, refused->text);
        case PostRefusal::Why::Closed: return fail(GV_ERR_HANDLE, "the view is being destroyed");
        case PostRefusal::Why::TooLong: break;
        }
        return fail(GV_ERR_ARGUMENT, refused->text);
    }

    /// Under engineMutex_: whether commands may still be queued.
    int usable() const {
        if (!engine_ || destroying_) return fail(GV_ERR_HANDLE, "the view has been destroyed");
        if (unloaded_) return fail(GV_ERR_STATE, "the game view was unloaded by onClose; the command is not run");
        return GV_OK;
    }

    /// A log line written while the frame is being drawn (the renderer's own errors) comes before
    /// the frame is there to read: a read-back then is refused rather than cutting into it.
    std::optional<std::pair<int, std::string>> midDrawing(const char* what) const {
        if (onFrameThread() && sdl_ && sdl_->drawing())
            return std::pair<int, std::string>{GV_ERR_STATE, std::string(what) + " cannot read the frame while it is being drawn"};
        return std::nullopt;
    }

    /// While the drawing surface is lost there is no frame to read.
    std::optional<std::pair<int, std::string>> withoutSurface(const char* what) const {
        if (sdl_ && sdl_->surfaceLost())
            return std::pair<int, std::string>{GV_ERR_STATE, std::string(what) +
                                                                 ": the drawing surface is lost (gv_surface_lost); "
                                                                 "gv_surface_restored first"};
        return std::nullopt;
    }

    /// Draws the scene as it is, without running a frame: after a resize or a restored surface
    /// the view shows the scene at once, also while paused. Inside a frame its own drawing follows.
    void redraw() {
        if (!sdl_ || !engine_->scene() || engine_->inFrame() || engine_->host().unloaded() || sdl_->surfaceLost()) return;
        sdl_->render(*engine_->scene());
    }

    /// Runs `job` on the frame thread and waits for it; on the frame thread itself it runs at once.
    int runOnFrameThread(const char* what, Job job) {
        if (onFrameThread()) {
            if (!engine_) return fail(GV_ERR_HANDLE, std::string(what) + ": the view is being torn down");
            std::pair<int, std::string> r;
            try {
                r = job();
            } catch (const std::exception& e) {
                r = {GV_ERR_FAILED, e.what()};
            }
            return r.first == GV_OK ? GV_OK : fail(r.first, r.second);
        }
        if (int c = mayWait(what); c != GV_OK) return c;
        auto pending = std::make_shared<Pending>();
        pending->job = std::move(job);
        auto result = pending->done.get_future();
        {
            std::lock_guard lock(mutex_);
            if (quit_) return fail(GV_ERR_HANDLE, "the view is being destroyed");
            jobs_.push_back(pending);
            cv_.notify_all();
        }
        auto [code, text] = result.get();
        return code == GV_OK ? GV_OK : fail(code, text);
    }

    std::pair<int, std::string> frame() {
        try {
            if (sdl_ && !events_->poll(engine_->input())) {
                Log::info("gameview: the window was closed");
                std::lock_guard lock(mutex_);
                running_ = false;
            }
            engine_->frame();
        } catch (const std::exception& e) {
            return {GV_ERR_FAILED, std::string("the frame failed: ") + e.what()};
        }
        return {GV_OK, {}};
    }

    void deliver(const std::string& cls, const std::string& method, const std::string& value) {
        gv_message_fn fn;
        void* user;
        {
            std::lock_guard lock(sinkMutex_);
            fn = sinkFn_;
            user = sinkUser_;
        }
        if (!fn) {
            std::fprintf(stdout, "%s\n", value.c_str());
            std::fflush(stdout);
            return;
        }
        ++inHost_;
        struct Leave {
            std::atomic<int>& n;
            ~Leave() { --n; }
        } leave{inHost_};
        fn(user, cls.c_str(), method.c_str(), value.c_str());
    }

    /// Builds the engine on this thread; GV_OK or the failure.
    std::pair<int, std::string> build() {
        const ViewOptions& opt = options_;
        frameSeconds_ = opt.frameSeconds;

        RenderOptions ro;
        ro.headless = opt.headless && !opt.window;
        ro.hostWindow = opt.window;
        ro.width = opt.width;
        ro.height = opt.height;
        StartOptions so;
        so.scene = opt.scene;
        so.unknownSettingsAreErrors = true;
        so.prepare = [this](Engine& e) {
            e.host().setSink([this](const std::string& cls, const std::string& method, const std::string& value) {
                deliver(cls, method, value);
            });
            e.host().onUnload = [this] {
                std::lock_guard l(mutex_);
                unloaded_ = true;
                running_ = false;
            };
        };
        std::lock_guard lock(engineMutex_);
        try {
            StartedView view = startView(settings_, ro, so);
            engine_ = std::move(view.engine);
            sdl_ = view.renderer;
        } catch (const StartError& e) {
            return {e.stage == StartError::Stage::Settings ? GV_ERR_SETTING : GV_ERR_STARTUP, e.what()};
        }
        if (sdl_) events_.emplace(sdl_);
        return {GV_OK, {}};
    }

    void run(std::promise<std::pair<int, std::string>>& started) {
        frameThreadId_ = std::this_thread::get_id();
        if (callbacks_.thread_begin) callbacks_.thread_begin(callbacks_.user);
        auto result = build();
        const bool ok = result.first == GV_OK;
        started.set_value(std::move(result)); // `started` is gone after this
        if (ok) loop();
        teardown();
        releaseSdlThreadState();
        if (callbacks_.thread_end) callbacks_.thread_end(callbacks_.user);
        frameThreadId_ = std::thread::id();
        std::lock_guard lock(mutex_);
        finished_ = true;
        cv_.notify_all();
    }

    void loop() {
        using Clock = std::chrono::steady_clock;
        auto next = Clock::now();
        for (;;) {
            std::shared_ptr<Pending> job;
            bool runFrame = false;
            {
                std::unique_lock lock(mutex_);
                const auto framesOn = [this] { return running_ && !paused_; };
                if (framesOn())
                    cv_.wait_until(lock, next, [&] { return quit_ || !jobs_.empty(); });
                else
                    cv_.wait(lock, [&] { return quit_ || framesOn() || !jobs_.empty(); });
                if (quit_) break;
                if (!jobs_.empty()) {
                    job = std::move(jobs_.front());
                    jobs_.pop_front();
                } else if (framesOn() && Clock::now() >= next) {
                    runFrame = true;
                } else if (framesOn()) {
                    continue;
                }
            }
            if (job) {
                std::pair<int, std::string> r;
                try {
                    r = job->job();
                } catch (const std::exception& e) {
                    r = {GV_ERR_FAILED, e.what()};
                }
                job->done.set_value(std::move(r));
                continue;
            }
            if (runFrame) {
                if (!wasRunning_) {
                    engine_->clock().setFixedFrameDuration(std::nullopt); // frames take their real time
                    next = Clock::now();
                }
                wasRunning_ = true;
                auto [code, text] = frame();
                if (code != GV_OK) Log::error("gameview: " + text);
                next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds_));
                if (next < Clock::now()) next = Clock::now(); // behind: no burst of frames to catch up
            } else {
                wasRunning_ = false;
            }
        }
    }

    void teardown() {
        std::deque<std::shared_ptr<Pending>> jobs;
        {
            std::lock_guard lock(mutex_);
            jobs.swap(jobs_);
        }
        for (auto& j : jobs) j->done.set_value({GV_ERR_HANDLE, "the view was destroyed"});
        std::lock_guard lock(engineMutex_);
        if (!engine_) return;
        if (const std::size_t dropped = dropped_ + engine_->host().clear())
            Log::info("gameview: " + std::to_string(dropped) + " queued host commands dropped when the view closed");
        sdl_ = nullptr;
        events_.reset();
        try {
            engine_.reset();
        } catch (const std::exception& e) {
            Log::error(std::string("gameview: teardown: ") + e.what());
        }
    }

    Settings settings_;
    ViewOptions options_;
    gv_callbacks callbacks_;
    double frameSeconds_ = 1.0 / 60.0;

    // Guards the function and its user pointer as a pair.
    std::mutex sinkMutex_;
    gv_message_fn sinkFn_ = nullptr;
    void* sinkUser_ = nullptr;

    // Guards the engine's existence against posts from other threads during teardown.
    mutable std::mutex engineMutex_;
    std::unique_ptr<Engine> engine_;
    std::atomic<bool> destroying_{false}; // gv_destroy has begun: nothing more is queued
    std::size_t dropped_ = 0; // commands that gv_destroy dropped (under engineMutex_)
    SdlRenderer* sdl_ = nullptr;
    std::optional<SdlInput> events_; // with sdl_

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Pending>> jobs_;
    bool running_ = false, quit_ = false, finished_ = false;
    bool paused_ = false; // gv_pause: no frame runs until gv_resume
    std::atomic<int> inHost_{0}; // the frame thread is inside the host's message callback
    // Atomic because usable() reads it under engineMutex_, while the unload handler writes it
    // under mutex_.
    std::atomic<bool> unloaded_{false};
    std::mutex destroyMutex_;
    bool wasRunning_ = false;

    std::thread thread_;
    // Atomic because API calls on other threads compare it with their own id.
    std::atomic<std::thread::id> frameThreadId_{};
};

// Live views by handle. Handles count up and are never reused, so a stale one is simply unknown.
struct Registry {
    std::mutex mutex;
    std::map<gv_view, std::shared_ptr<View>> views;
    // Starts at 1, which leaves 0 to mean "no view".
    gv_view next = 1;
    // True while a gv_create is starting its view, which is not yet in `views`; it keeps a second
    // gv_create out during that time.
    bool creating = false;
    // The id of the host's log sink, or 0 when none is installed.
    int logSink = 0;
};
Registry& registry() {
    // Never destroyed: the process may end (exit(), a JVM's exit) while a view is open, and a
    // running frame thread must not meet its own view being destroyed under it.
    static Registry& r = *new Registry;
    return r;
}

/// log.level for every sink: standard error and the host's log callback.
void applyLogLevel(const std::string& name) {
    const LogLevel level = parseLogLevel(name).value_or(LogLevel::Info);
    Log::setLevel(level);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.logSink) Log::setSinkLevel(r.logSink, level);
}

/// Forgets a view that has ended, and the log callback it brought. Under the registry's lock.
void forget(Registry& r, gv_view h) {
    r.views.erase(h);
    if (r.logSink) Log::removeSink(r.logSink);
    Log::setStderr(true);
    r.logSink = 0;
}

/// Ends the open view when the process ends with one open, so the frame thread is not running
/// while the process's statics are destroyed. Where that cannot be waited for (exit() called on
/// the frame thread, or while the frame thread is inside the host's callback), the process ends at
/// once with the host's exit status, after standard output and error are flushed; without the
/// status (no on_exit) the view is left as it is.
void endViewAtExit(std::optional<int> status) {
    auto& r = registry();
    std::shared_ptr<View> v;
    gv_view h = 0;
    {
        std::lock_guard lock(r.mutex);
        if (r.views.empty()) return;
        h = r.views.begin()->first;
        v = r.views.begin()->second;
    }
    if (!v->endAtExit()) {
        if (!status) return;
        std::fflush(nullptr);
        std::_Exit(*status);
    }
    std::lock_guard lock(r.mutex);
    forget(r, h);
}

// Returns a shared owner, so the view outlives the call even if another thread destroys it
// meanwhile. The registry lock is released on return, and a long step does not hold up calls made
// elsewhere.
std::shared_ptr<View> lookUp(gv_view h) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.views.find(h);
    return it == r.views.end() ? nullptr : it->second;
}

int badHandle(gv_view h) {
    return fail(GV_ERR_HANDLE, h == 0 ? "the view handle is 0 (no view)"
                                      : "no open view has the handle " + std::to_string(h) +
                                            " (destroyed, or never created)");
}

/// Runs `fn` on the view behind `h`, turning every exception into an error code.
template <class Fn>
int withView(gv_view h, Fn&& fn) {
    // C callers cannot handle a C++ exception, so none may leave the API functions.
    try {
        auto v = lookUp(h);
        if (!v) return badHandle(h);
        return fn(*v);
    } catch (const std::exception& e) {
        return fail(GV_ERR_FAILED, e.what());
    } catch (...) {
        return fail(GV_ERR_FAILED, "unexpected failure");
    }
}

void watchProcessExit() {
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(__GLIBC__)
        on_exit([](int status, void*) { endViewAtExit(status); }, nullptr);
#else
        std::atexit([] { endViewAtExit(std::nullopt); });
#endif
    });
}

} // namespace
} // namespace gv::embed

using namespace gv;
using namespace gv::embed;

extern "C" {

// The pointer refers to this thread's own string and is good only until the next failure on the
// same thread.
const char* gv_last_error(void) { return lastError.c_str(); }

void gv_log(int level, const char* text) {
    try {
        Log::write(fromApiLevel(level), text ? text : "");
    } catch (...) {
    }
}

int gv_create(const gv_setting* settings, size_t count, const gv_callbacks* callbacks, gv_view* out) {
    try {
        if (!out) return fail(GV_ERR_ARGUMENT, "gv_create: the out handle pointer is null");
        *out = 0;
        if (count > 0 && !settings) return fail(GV_ERR_ARGUMENT, "gv_create: settings is null but count is not 0");
        registerGameTypes();
        Settings s = Settings::defaults();
        ViewOptions options;
        std::set<std::string> given;
        for (size_t i = 0; i < count; ++i) {
            if (!settings[i].key || !settings[i].value)
                return fail(GV_ERR_ARGUMENT, "gv_create: setting " + std::to_string(i) + " has a null key or value");
            const std::string key = settings[i].key;
            if (isViewKey(key)) {
                if (auto problem = applyViewSetting(key, settings[i].value, options); !problem.empty())
                    return fail(GV_ERR_SETTING, "gv_create: " + problem);
            } else {
                s.set(key, settings[i].value);
            }
            given.insert(key);
        }
        applyInstalledDefaults(s, given);
        if (auto problem = checkGameSettings(s); !problem.empty()) return fail(GV_ERR_SETTING, "gv_create: " + problem);
        gv_callbacks cb{};
        if (callbacks) cb = *callbacks;

        auto& r = registry();
        {
            std::lock_guard lock(r.mutex);
            if (r.creating || !r.views.empty())
                return fail(GV_ERR_STATE, "gv_create: a view is already open in this process; destroy it first");
            r.creating = true;
            const LogLevel level = parseLogLevel(s.text("log.level")).value_or(LogLevel::Info);
            Log::setLevel(level);
            if (cb.log) {
                gv_log_fn fn = cb.log;
                void* user = cb.user;
                r.logSink = Log::addSink(
                    [fn, user](const LogLine& l) {
                        const bool outer = !inLogCallback;
                        inLogCallback = true;
                        fn(user, toApiLevel(l.level), l.text.c_str());
                        if (outer) inLogCallback = false;
                    },
                    level);
            }
            Log::setStderr(options.logToStderr.value_or(!cb.log));
        }
        auto dropLog = [&r] {
            if (r.logSink) Log::removeSink(r.logSink);
            Log::setStderr(true);
            r.logSink = 0;
        };
        auto view = std::make_shared<View>(std::move(s), options, cb);
        const int code = view->start();
        std::lock_guard lock(r.mutex);
        r.creating = false;
        if (code != GV_OK) {
            dropLog();
            return code;
        }
        const gv_view h = r.next++;
        r.views[h] = std::move(view);
        // Registered after the first view has started, so it runs before the destructors of
        // what the engine made then.
        watchProcessExit();
        *out = h;
        return GV_OK;
    } catch (const std::exception& e) {
        return fail(GV_ERR_FAILED, std::string("gv_create: ") + e.what());
    } catch (...) {
        return fail(GV_ERR_FAILED, "gv_create: unexpected failure");
    }
}

int gv_set_message_sink(gv_view h, gv_message_fn fn, void* user) {
    return withView(h, [&](View& v) {
        v.setSink(fn, user);
        return GV_OK;
    });
}

int gv_post(gv_view h, const char* name, const char* payload) {
    if (!name) return fail(GV_ERR_ARGUMENT, "gv_post: the command name is null");
    // An empty name is refused on the calling thread, where the host can still see the error; once
    // queued, a command has no way to return one.
    if (!*name) return fail(GV_ERR_ARGUMENT, "gv_post: the command name is empty");
    return withView(h, [&](View& v) { return v.post(name, payload); });
}

int gv_set_setting(gv_view h, const char* key, const char* value) {
    if (!key || !value) return fail(GV_ERR_ARGUMENT, "gv_set_setting: the key or value is null");
    if (isViewKey(key))
        return fail(GV_ERR_SETTING, std::string("gv_set_setting: ") + key + " is read when the view is created only");
    // A separate Settings object carries the new value through the check, so a bad one is refused
    // before it reaches the running engine.
    Settings one;
    one.set(key, value);
    if (auto problem = checkGameSettings(one); !problem.empty()) return fail(GV_ERR_SETTING, "gv_set_setting: " + problem);
    return withView(h, [&](View& v) { return v.setSetting(key, value); });
}

int gv_echo(gv_view h, const char* value) {
    if (!value) return fail(GV_ERR_ARGUMENT, "gv_echo: the value is null");
    return withView(h, [&](View& v) { return v.echo(value); });
}

int gv_pointer(gv_view h, int id, int action, double x, double y) {
    if (id < 0) return fail(GV_ERR_ARGUMENT, "gv_pointer: the pointer id must be 0 or more");
    // Values outside the range are refused, because the mapping below would turn anything that is
    // neither down nor move into an up.
    if (action < GV_POINTER_DOWN || action > GV_POINTER_UP)
        return fail(GV_ERR_ARGUMENT, "gv_pointer: the action must be GV_POINTER_DOWN, _MOVE or _UP");
    // A NaN or an infinity would pass unnoticed through the conversion to float.
    if (!std::isfinite(x) || !std::isfinite(y)) return fail(GV_ERR_ARGUMENT, "gv_pointer: x and y must be numbers");
    const PointerAction a = action == GV_POINTER_DOWN ? PointerAction::Down
                            : action == GV_POINTER_MOVE ? PointerAction::Move
                                                        : PointerAction::Up;
    const Vec2 at(static_cast<float>(x), static_cast<float>(y));
    return withView(h, [&](View& v) {
        return v.input("pointer", [id, a, at](Input& in) { in.queuePointer(id, a, at); });
    });
}

int gv_key(gv_view h, const char* name, int down) {
    if (!name || !*name) return fail(GV_ERR_ARGUMENT, "gv_key: the key name is null or empty");
    // Copied because the action runs after this call has returned, when the caller's text may be
    // gone.
    std::string key = name;
    return withView(h, [&](View& v) {
        return v.input("key " + key, [key, down](Input& in) { in.queueKey(key, down != 0); });
    });
}

int gv_step(gv_view h, double seconds) {
    // The negated comparison refuses a NaN; infinity fails the upper bound.
    if (!(seconds > 0) || seconds > 10)
        return fail(GV_ERR_ARGUMENT, "gv_step: the frame duration must be above 0 and at most 10 seconds");
    return withView(h, [&](View& v) { return v.step(seconds); });
}

int gv_start(gv_view h) {
    return withView(h, [](View& v) { return v.startFrames(); });
}

int gv_stop(gv_view h) {
    return withView(h, [](View& v) { return v.stopFrames(); });
}

int gv_screenshot(gv_view h, const char* path) {
    if (!path || !*path) return fail(GV_ERR_ARGUMENT, "gv_screenshot: the path is null or empty");
    return withView(h, [&](View& v) { return v.screenshot(path); });
}

int gv_pixels(gv_view h, unsigned char* rgba, size_t capacity, int* width, int* height) {
    // The size is always written, so both pointers are required, while `rgba` may be null to ask
    // for the size alone.
    if (!width || !height) return fail(GV_ERR_ARGUMENT, "gv_pixels: the width or height pointer is null");
    return withView(h, [&](View& v) { return v.pixels(rgba, capacity, width, height); });
}

int gv_count_objects(gv_view h, const char* tag, int* count) {
    if (!tag || !count) return fail(GV_ERR_ARGUMENT, "gv_count_objects: the tag or count pointer is null");
    return withView(h, [&](View& v) { return v.countObjects(tag, count); });
}

int gv_pause(gv_view h) {
    return withView(h, [](View& v) { return v.pause(); });
}

int gv_resume(gv_view h) {
    return withView(h, [](View& v) { return v.resume(); });
}

int gv_resize(gv_view h, int width, int height) {
    if (width < 1 || height < 1 || width > kMaxViewSide || height > kMaxViewSide)
        return fail(GV_ERR_ARGUMENT, "gv_resize: the width and height must be pixels from 1 to " +
                                         std::to_string(kMaxViewSide) + ", not " + std::to_string(width) + "x" +
                                         std::to_string(height));
    return withView(h, [&](View& v) { return v.resize(width, height); });
}

int gv_surface_lost(gv_view h) {
    return withView(h, [](View& v) { return v.surfaceLost(); });
}

int gv_surface_restored(gv_view h) {
    return withView(h, [](View& v) { return v.surfaceRestored(); });
}

int gv_link_state(gv_view h, int* state, double* retry_seconds) {
    if (!state) return fail(GV_ERR_ARGUMENT, "gv_link_state: the state pointer is null");
    return withView(h, [&](View&) {
        // The link publishes its state itself (under its own lock): no frame-thread work.
        const LinkStateNow now = currentLinkState();
        *state = now.state;
        if (retry_seconds) *retry_seconds = now.retrySeconds;
        return GV_OK;
    });
}

int gv_destroy(gv_view h) {
    try {
        auto& r = registry();
        std::shared_ptr<View> v;
        {
            std::lock_guard lock(r.mutex);
            auto it = r.views.find(h);
            if (it == r.views.end()) return badHandle(h);
            v = it->second;
        }
        const int code = v->destroy();
        if (code != GV_OK) return code;
        std::lock_guard lock(r.mutex);
        forget(r, h);
        return GV_OK;
    } catch (const std::exception& e) {
        return fail(GV_ERR_FAILED, std::string("gv_destroy: ") + e.what());
    }
}

} // extern "C"
