#pragma once
// The script runner of the desktop host: reads script lines, posts host commands, runs the
// directives (the table that `directives()` lists) and reports how the script ended. It never runs frames itself: `poll()` says whether it needs one more
// frame, so the same runner serves the headless loop (frames as fast as possible, or paced) and
// the window loop.
#include "platform/core/engine.hpp"

#include <condition_variable>
#include <deque>
#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace gv::app {

/// Exit codes of the desktop host.
enum ExitCode : int {
    kExitOk = 0,
    kExitStartup = 1,      // the game view could not start (settings, content, scene index)
    kExitScriptError = 2,  // bad script line, unknown directive, a directive that could not be done
    kExitAwaitTimeout = 3, // an @await saw no matching host message in time
};

/// Where script lines come from.
class LineSource {
public:
    enum class Fetch { Line, NotYet, End };
    virtual ~LineSource() = default;
    /// Gives the next line (without its line break), says none has arrived yet, or that the
    /// script has ended.
    virtual Fetch next(std::string& line) = 0;
};

/// Reads a stream synchronously (a file, or standard input in a headless run, where game time
/// only moves on the script's directives anyway).
class StreamLineSource : public LineSource {
public:
    explicit StreamLineSource(std::istream& in) : in_(in) {}
    Fetch next(std::string& line) override;

private:
    std::istream& in_;
};

/// Reads a stream on a background thread, so that a window keeps drawing while standard input
/// has nothing to say. The thread is detached: it may sit in a blocking read until the process ends.
class BackgroundLineSource : public LineSource {
public:
    explicit BackgroundLineSource(std::istream& in);
    Fetch next(std::string& line) override;

private:
    struct Shared {
        std::mutex mutex;
        std::deque<std::string> lines;
        bool ended = false;
    };
    std::shared_ptr<Shared> shared_;
};

/// Every host message sent so far: written to the output one per line, verbatim, and kept so
/// that `@await` can look for it. A message counts for one `@await` only.
class HostMessages {
public:
    explicit HostMessages(std::ostream& out) : out_(out) {}
    /// Writes and records one message (safe from any thread).
    void record(const std::string& text);
    /// Consumes the oldest unconsumed message that begins with `prefix`; false when there is none.
    bool consume(const std::string& prefix);
    std::vector<std::string> all() const;
    /// Installs this as the engine's message sink (the receiver class and method are not shown).
    void attach(Engine& engine);
    /// Called with each message after it is recorded (on the thread that sent it).
    std::function<void(const std::string&)> onMessage;
    std::ostream& out() { return out_; }

private:
    mutable std::mutex mutex_;
    std::ostream& out_;
    std::vector<std::string> messages_;
    std::vector<bool> consumed_;
};

enum class ScriptStatus { NeedsFrame, Finished, Failed };

/// One directive of the script format, as `--help` and docs/gameview.md name it.
struct DirectiveInfo {
    std::string_view name;  // "@frames"
    std::string_view usage; // what follows the name: "N"
    std::string_view help;  // one line: what it does
};

class ScriptRunner {
public:
    /// `out` receives the `@dump` lines (the same stream as the host messages).
    ScriptRunner(Engine& engine, LineSource& lines, HostMessages& messages);

    /// Reads and runs lines until one needs a frame (NeedsFrame: run exactly one frame, then poll
    /// again), the script has ended (Finished) or failed (Failed: see exitCode() and error()).
    ScriptStatus poll();

    ScriptStatus status() const { return status_; }
    /// 0 while running or after a clean end; 2 for a script error; 3 for an @await timeout.
    int exitCode() const { return exitCode_; }
    /// A one-line description of the failure, with the script line number.
    const std::string& error() const { return error_; }
    int lineNumber() const { return lineNo_; }

    /// Every directive, in the order the help and docs/gameview.md list them.
    static std::vector<DirectiveInfo> directives();

    /// Seconds of game time an `@await` waits without an explicit limit.
    double defaultAwaitSeconds = 30;

    /// Runs the whole script with frames from `engine.frame()`; `beforeFrame` runs before each
    /// frame (pacing, event pumps). Returns the exit code.
    int runToEnd(const std::function<void()>& beforeFrame = {});

private:
    struct Wait {
        enum Kind { Frames, Until, Await, Sync };
        explicit Wait(Kind k, long long n = 0) : kind(k), frames(n) {}
        Kind kind;
        long long frames = 0;
        double until = 0;
        std::string prefix;
        double seconds = 0;
        int line = 0;
        int syncFrames = 0;
    };

    /// A directive line as its handler sees it: the text after the name, its words, and the
    /// start of an error line ("script line 7: @frames").
    struct Call {
        std::string rest;
        std::vector<std::string> args;
        std::string where;
    };
    struct Directive;
    /// The directive table: names, help and handlers.
    static std::span<const Directive> table();

    /// True while a posted command or input event has not yet had a frame to take effect.
    bool needsSync() const;
    /// Checks the current wait; true when it is over (or failed).
    bool waitOver();
    void handle(const std::string& line);
    void handleDirective(const std::string& name, const std::string& rest);
    /// Ends the script with `code`; what earlier lines posted still takes effect first.
    void fail(int code, std::string message);
    void bad(const Call& call, const std::string& what);

    void frames(const Call& call);
    void wait(const Call& call);
    void await(const Call& call);
    void pointer(const Call& call);
    void key(const Call& call);
    void dump(const Call& call);
    void dumpAll(const Call& call);
    void screenshot(const Call& call);

    Engine& engine_;
    LineSource& lines_;
    HostMessages& messages_;
    ScriptStatus status_ = ScriptStatus::NeedsFrame;
    int exitCode_ = kExitOk;
    std::string error_;
    int lineNo_ = 0;
    std::optional<Wait> wait_;
    /// A directive held back until pending commands have run (@dump, @dumpall, @screenshot).
    std::optional<std::string> heldLine_;
    bool queued_ = false;
    bool ended_ = false;
    /// A line failed: the runner ends once what was posted before it has run.
    bool failed_ = false;
    bool drained_ = false;
};

} // namespace gv::app
