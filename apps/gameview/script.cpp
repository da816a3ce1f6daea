/*
 * Drives the game view from lines of text. poll() runs lines in order until one needs a frame, and
 * leaves running that frame to its caller. A plain line is posted to the engine's host, while one
 * starting with "@" is looked up in the directive table and handled here. A directive that takes
 * time only stores a wait, which later turns of poll() check and clear; a line that cannot run yet
 * is held and handled again. What the engine's host sends is recorded under a lock, and @await
 * searches those records.
 */
#include "script.hpp"

#include "dump.hpp"

#include "platform/core/log.hpp"
#include "platform/core/text.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace gv::app {

namespace {

// Game time is a sum of frame durations; allow for its rounding when comparing against a target.
constexpr double kTimeEpsilon = 1e-9;
// Frames run at most to let posted commands take effect before a @dump or @screenshot.
constexpr int kMaxSyncFrames = 100;

void stripLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

} // namespace

// ------------------------------------------------------------------ line sources

LineSource::Fetch StreamLineSource::next(std::string& line) {
    if (!std::getline(in_, line)) return Fetch::End;
    stripLineEnd(line);
    return Fetch::Line;
}

// The thread shares ownership of the queue, so it can go on after this object is destroyed. It has
// the stream only by reference, so the stream must live as long as the thread may read it.
BackgroundLineSource::BackgroundLineSource(std::istream& in) : shared_(std::make_shared<Shared>()) {
    std::thread([shared = shared_, &in] {
        std::string line;
        // The blocking read is done outside the lock, so next() never waits for input.
        while (std::getline(in, line)) {
            stripLineEnd(line);
            std::lock_guard lock(shared->mutex);
            shared->lines.push_back(line);
        }
        std::lock_guard lock(shared->mutex);
        shared->ended = true;
    }).detach();
}

// Queued lines go before the end mark: what was read just before the stream ended is still handed
// out, and End comes only with an empty queue.
LineSource::Fetch BackgroundLineSource::next(std::string& line) {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->lines.empty()) {
        line = std::move(shared_->lines.front());
        shared_->lines.pop_front();
        return Fetch::Line;
    }
    return shared_->ended ? Fetch::End : Fetch::NotYet;
}

// ------------------------------------------------------------------ host messages

void HostMessages::record(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(text);
        consumed_.push_back(false);
        // Flushed at once: a driver reading standard output reacts to each message, and a quitGame
        // that ends the process must not lose what was sent before it.
        out_ << text << '\n' << std::flush;
    }
    // Called after the lock is released, so the callback may itself use consume() or all(); the
    // mutex is not recursive.
    if (onMessage) onMessage(text);
}

// Marks the message as used rather than erasing it, so all() still returns the full list. If
// "ready" was recorded twice, two calls with that prefix succeed and a third returns false.
bool HostMessages::consume(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < messages_.size(); ++i)
        if (!consumed_[i] && startsWith(messages_[i], prefix)) {
            consumed_[i] = true;
            return true;
        }
    return false;
}

std::vector<std::string> HostMessages::all() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void HostMessages::attach(Engine& engine) {
    engine.host().setSink([this](const std::string&, const std::string&, const std::string& value) { record(value); });
}

// ------------------------------------------------------------------ runner

/// A directive: what the help says of it, its handler, and what must have happened before it runs.
struct ScriptRunner::Directive {
    enum class Before {
        Nothing,
        Posted, // every command and input event posted before it has taken effect
        Drawn,  // that, and at least one frame has been drawn
    };
    DirectiveInfo info;
    void (ScriptRunner::*run)(const Call&);
    Before before = Before::Nothing;
};

std::span<const ScriptRunner::Directive> ScriptRunner::table() {
    using B = Directive::Before;
    // The state a @dump or @screenshot shows includes the effect of every command and event
    // posted before it.
    static const Directive kTable[] = {
        {{"@frames", "N", "runs N frames (N >= 0)"}, &ScriptRunner::frames},
        {{"@wait", "S", "runs frames until S seconds of game time have passed"}, &ScriptRunner::wait},
        {{"@await", "PREFIX [S]",
          "runs frames until a host message beginning with PREFIX has been sent; after S seconds of game time "
          "(default 30) the script fails with exit code 3"},
         &ScriptRunner::await},
        {{"@pointer", "ID down|move|up X Y", "pointer ID (0: the primary one) at pixel (X, Y) from the bottom-left"},
         &ScriptRunner::pointer},
        {{"@key", "down|up NAME", "a key by its lower-case name (space, g, escape, left shift)"}, &ScriptRunner::key},
        {{"@screenshot", "PATH", "writes the view as a PNG"}, &ScriptRunner::screenshot, B::Drawn},
        {{"@dump", "NAME|A/B/C|#TAG", "prints \"@dump\" and one line of JSON per object found, or \"@dump null\""},
         &ScriptRunner::dump, B::Posted},
        {{"@dumpall", "NAME", "the same for every object with that name"}, &ScriptRunner::dumpAll, B::Posted},
    };
    return kTable;
}

std::vector<DirectiveInfo> ScriptRunner::directives() {
    std::vector<DirectiveInfo> out;
    for (const Directive& d : table()) out.push_back(d.info);
    return out;
}

ScriptRunner::ScriptRunner(Engine& engine, LineSource& lines, HostMessages& messages)
    : engine_(engine), lines_(lines), messages_(messages) {}

// queued_ covers what was posted since the last frame poll() asked for. The other two cover
// commands still in the host's queue and a scene change that has yet to happen.
bool ScriptRunner::needsSync() const {
    return queued_ || engine_.host().hasPending() || engine_.sceneChangePending();
}

// Only marks the failure: poll() tests failed_ before it takes a held or new line, so no later
// line runs, and sets the status itself. wait_ is left alone because waitOver() calls this while
// it holds a reference into it.
void ScriptRunner::fail(int code, std::string message) {
    failed_ = true;
    exitCode_ = code;
    error_ = std::move(message);
    heldLine_.reset();
}

void ScriptRunner::bad(const Call& call, const std::string& what) { fail(kExitScriptError, call.where + ": " + what); }

bool ScriptRunner::waitOver() {
    Wait& w = *wait_;
    const double now = engine_.clock().time();
    switch (w.kind) {
    case Wait::Frames:
        return w.frames <= 0;
    case Wait::Until:
        // Ten frames of 0.1 s add up to 0.9999999999999999, so without the tolerance a "@wait 1"
        // begun at time 0 would run an eleventh frame.
        return now >= w.until - kTimeEpsilon;
    case Wait::Await:
        // Looked for before the limit is tested, so a message sent in the very frame that reaches
        // the limit still counts. One recorded earlier and not yet consumed ends the wait without
        // a frame.
        if (messages_.consume(w.prefix)) return true;
        if (now >= w.until - kTimeEpsilon) {
            fail(kExitAwaitTimeout, "script line " + std::to_string(w.line) + ": @await " + w.prefix +
                                        ": no host message beginning with \"" + w.prefix + "\" within " +
                                        formatNumber(w.seconds) + " s of game time");
            return true;
        }
        return false;
    case Wait::Sync:
        return !needsSync() || w.syncFrames >= kMaxSyncFrames;
    }
    return true;
}

// Each turn of the loop tests in a fixed order: a wait, a failure, a held line, the end of the
// script, then a new line. For "@frames 2", the poll that reads it lowers the count to 1, the next
// lowers it to 0, and the one after that reads on, so two frames have run. Once the status is
// Finished or Failed, further calls just return it.
ScriptStatus ScriptRunner::poll() {
    while (status_ == ScriptStatus::NeedsFrame) {
        if (wait_) {
            if (!waitOver()) {
                // The frame the caller runs next takes up whatever was queued so far.
                if (wait_->kind == Wait::Frames) --wait_->frames;
                if (wait_->kind == Wait::Sync) ++wait_->syncFrames;
                queued_ = false;
                return ScriptStatus::NeedsFrame;
            }
            wait_.reset();
        }
        if (failed_) {
            // The lines before the failing one have run: what they posted takes effect first.
            if (!drained_ && needsSync()) {
                // Allows this draining wait only once; if something is still pending when it ends,
                // the failure is reported all the same.
                drained_ = true;
                wait_ = Wait(Wait::Sync);
                continue;
            }
            status_ = ScriptStatus::Failed;
            break;
        }
        if (heldLine_) {
            // Moved out and cleared first, because handle() may hold the line again. lineNo_ is
            // not raised for it, so an error still names the line as it was read.
            std::string line = std::move(*heldLine_);
            heldLine_.reset();
            handle(line);
            continue;
        }
        if (ended_) {
            status_ = ScriptStatus::Finished;
            break;
        }
        std::string line;
        switch (lines_.next(line)) {
        case LineSource::Fetch::NotYet:
            queued_ = false;
            return ScriptStatus::NeedsFrame;
        case LineSource::Fetch::End:
            ended_ = true;
            // Commands posted by the last lines still run before the script counts as done.
            if (needsSync()) wait_ = Wait(Wait::Sync);
            continue;
        case LineSource::Fetch::Line:
            ++lineNo_;
            handle(line);
            break;
        }
    }
    return status_;
}

// The name ends at the first space and the rest stays as written: "  say  hi" gives the name "say"
// and the rest " hi". A tab does not end the name.
void ScriptRunner::handle(const std::string& raw) {
    const auto start = raw.find_first_not_of(" \t");
    if (start == std::string::npos || raw[start] == '#') return;
    const std::string line = raw.substr(start);
    const auto space = line.find(' ');
    std::string name = line.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (name[0] == '@') {
        handleDirective(name, rest);
    } else if (auto refused = engine_.host().post(name, rest)) {
        if (refused->why == PostRefusal::Why::TooLong)
            return fail(kExitScriptError, "script line " + std::to_string(lineNo_) + ": " + refused->text);
        // The queue is full: the line waits for the frames to take some of it, as a host would.
        heldLine_ = line;
        wait_ = Wait(Wait::Frames, 1);
    } else {
        queued_ = true;
    }
}

void ScriptRunner::handleDirective(const std::string& name, const std::string& rest) {
    const Call call{rest, words(rest), "script line " + std::to_string(lineNo_) + ": " + name};
    const auto all = table();
    const auto d = std::find_if(all.begin(), all.end(), [&](const Directive& e) { return e.info.name == name; });
    if (d == all.end()) {
        std::string known;
        for (const Directive& e : all) known += (known.empty() ? "" : ", ") + std::string(e.info.name);
        return bad(call, "unknown directive (known: " + known + ")");
    }
    // Without this test a @screenshot on the first line would pass, as nothing is pending then,
    // with no frame drawn yet.
    const bool undrawn = d->before == Directive::Before::Drawn && engine_.clock().frameCount() == 0;
    if (d->before != Directive::Before::Nothing && (needsSync() || undrawn)) {
        // Run again once what it waits for has happened.
        heldLine_ = name + " " + rest;
        wait_ = needsSync() ? Wait(Wait::Sync) : Wait(Wait::Frames, 1);
        return;
    }
    (this->*d->run)(call);
}

void ScriptRunner::frames(const Call& c) {
    std::int32_t n;
    if (c.args.size() != 1 || !tryParseInt(c.args[0], n) || n < 0) return bad(c, "expected a frame count N >= 0");
    wait_ = Wait(Wait::Frames, n);
}

void ScriptRunner::wait(const Call& c) {
    double s;
    // Infinity and NaN are refused because no game time compares as past such a target, so the
    // wait would never end.
    if (c.args.size() != 1 || !tryParseDouble(c.args[0], s) || !std::isfinite(s) || s < 0)
        return bad(c, "expected a number of seconds S >= 0");
    Wait w(Wait::Until);
    w.until = engine_.clock().time() + s;
    wait_ = w;
}

// The last of several words is the time limit if it parses as a number, and part of the prefix if
// not. "level done 10" waits up to 10 s for "level done". A prefix that ends in a number needs its
// limit written out: "level 3 30" looks for "level 3", but "level 3" looks for "level" for 3 s.
void ScriptRunner::await(const Call& c) {
    std::string prefix = trim(c.rest);
    double seconds = defaultAwaitSeconds;
    const auto lastSpace = prefix.find_last_of(" \t");
    if (lastSpace != std::string::npos) {
        double s;
        if (tryParseDouble(prefix.substr(lastSpace + 1), s)) {
            if (!std::isfinite(s) || s < 0) return bad(c, "the time limit must be a number of seconds >= 0");
            seconds = s;
            prefix = trim(prefix.substr(0, lastSpace));
        }
    }
    if (prefix.empty()) return bad(c, "expected a message prefix");
    Wait w(Wait::Await);
    w.prefix = prefix;
    w.seconds = seconds;
    w.until = engine_.clock().time() + seconds;
    w.line = lineNo_;
    wait_ = w;
}

void ScriptRunner::pointer(const Call& c) {
    std::int32_t id;
    double x, y;
    PointerAction action;
    const auto& a = c.args;
    if (a.size() != 4 || !tryParseInt(a[0], id) || id < 0) return bad(c, "expected ID down|move|up X Y");
    if (a[1] == "down") action = PointerAction::Down;
    else if (a[1] == "move") action = PointerAction::Move;
    else if (a[1] == "up") action = PointerAction::Up;
    else return bad(c, "the action must be down, move or up, not \"" + a[1] + "\"");
    if (!tryParseDouble(a[2], x) || !tryParseDouble(a[3], y) || !std::isfinite(x) || !std::isfinite(y))
        return bad(c, "X and Y must be numbers (pixels from the bottom-left)");
    engine_.input().queuePointer(id, action, Vec2(static_cast<float>(x), static_cast<float>(y)));
    // Makes a following @dump, @dumpall or @screenshot wait for a frame, so that it shows the
    // effect of this event.
    queued_ = true;
}

void ScriptRunner::key(const Call& c) {
    // Key names may hold a space ("left shift", "page up").
    if (c.args.size() < 2 || (c.args[0] != "down" && c.args[0] != "up")) return bad(c, "expected down|up NAME");
    // Cut from the raw text after the action, whose first match is the first word itself: "down
    // left shift" leaves "left shift".
    const std::string name = trim(c.rest.substr(c.rest.find(c.args[0]) + c.args[0].size()));
    engine_.input().queueKey(name, c.args[0] == "down");
    queued_ = true;
}

// A name or path prints one line in either case, "@dump null" when there is no scene or no match,
// so a driver gets an answer.
void ScriptRunner::dump(const Call& c) {
    const std::string& what = c.rest;
    if (what.empty()) return bad(c, "expected an object name, A/B/C or #TAG");
    std::ostream& out = messages_.out();
    Scene* scene = engine_.scene();
    if (what[0] == '#') {
        if (!scene) return;
        for (GameObject* obj : scene->findWithTagAny(what.substr(1)))
            out << "@dump " << describeObject(*obj) << '\n';
        out << std::flush;
        return;
    }
    // A/B/C: the first object named A, then its child named B, then that one's child named C.
    const std::size_t slash = what.find('/');
    GameObject* obj = scene ? scene->findAny(what.substr(0, slash)) : nullptr;
    if (obj && slash != std::string::npos) {
        Transform* t = obj->transform().find(std::string_view(what).substr(slash + 1));
        obj = t ? &t->gameObject() : nullptr;
    }
    out << "@dump " << (obj ? describeObject(*obj) : std::string("null")) << '\n' << std::flush;
}

void ScriptRunner::dumpAll(const Call& c) {
    if (c.rest.empty()) return bad(c, "expected an object name");
    std::ostream& out = messages_.out();
    if (Scene* scene = engine_.scene())
        for (GameObject* obj : scene->findAllAny(c.rest)) out << "@dump " << describeObject(*obj) << '\n';
    out << std::flush;
}

// Standard exceptions from the renderer become a script failure with exit code 2, instead of
// passing through poll() into the caller's loop.
void ScriptRunner::screenshot(const Call& c) {
    const std::string& path = c.rest;
    if (path.empty()) return bad(c, "expected a file path");
    RenderBackend* r = engine_.renderer();
    const std::string where = c.where + " " + path + ": ";
    if (!r) return fail(kExitScriptError, where + "no renderer is running, so there is no view to capture");
    try {
        r->screenshot(path);
        Log::info("gameview: screenshot written to " + path);
    } catch (const std::exception& e) {
        fail(kExitScriptError, where + e.what());
    }
}

// The lines are polled before each frame, so what they posted is queued when the frame runs. No
// frame follows the poll that reports the end.
int ScriptRunner::runToEnd(const std::function<void()>& beforeFrame) {
    while (poll() == ScriptStatus::NeedsFrame) {
        if (beforeFrame) beforeFrame();
        engine_.frame();
    }
    return exitCode_;
}

} // namespace gv::app
