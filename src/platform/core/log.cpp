/*
 * Takes log lines from any thread, holds back repeats and hands the rest to standard error and the
 * registered sinks. A line passes the level check, is cut to size, goes through the repeat counter
 * under the lock of one process-wide state, and is written after that lock is released, from a
 * copy of the sink list. Flushing sends the summaries of finished windows down the same path.
 * LogCapture is itself a sink that stores what it receives.
 */
#include "platform/core/log.hpp"

#include "platform/core/log_repeats.hpp"
#include "platform/core/text.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>

namespace gv {
namespace {
// The mutex guards the sinks, toStderr, the repeat counter and the clock. The two levels are
// atomic so that they can be read without it.
struct LogState {
    struct Sink {
        Log::Sink write;
        LogLevel level;
    };
    std::mutex mutex;
    std::map<int, Sink> sinks;
    int nextId = 1;
    bool toStderr = true;
    std::atomic<int> stderrLevel{static_cast<int>(LogLevel::Info)};
    // The lowest level any sink takes (one past Error when there is none).
    std::atomic<int> sinkLevel{static_cast<int>(LogLevel::Error) + 1};
    LogRepeats repeats;
    std::function<double()> clock;

    // Call with the mutex held after each change to the sinks. Sinks at Warning (2) and Debug (0)
    // give 0; with no sinks the result is 4, which no level reaches.
    void sinksChanged() {
        int lowest = static_cast<int>(LogLevel::Error) + 1;
        for (auto& [id, sink] : sinks) lowest = std::min(lowest, static_cast<int>(sink.level));
        sinkLevel = lowest;
    }
    // Runs with the mutex held, so a custom clock must not log: the same thread would try to lock
    // the mutex twice.
    double now() const {
        if (clock) return clock();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};
// Built on first use, so logging also works from the constructors of static objects in other
// source files.
LogState& state() {
    static LogState s;
    return s;
}

// Set while this thread hands a line to the sinks: a line that a sink writes goes to standard
// error only, so a sink that logs never calls itself without end.
thread_local bool inSinks = false;

const char* prefix(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "[debug] ";
    case LogLevel::Info: return "[info] ";
    case LogLevel::Warning: return "[warning] ";
    case LogLevel::Error: return "[error] ";
    }
    return "";
}

// Length of the well-formed UTF-8 sequence at s[i] that encodes a printable code point (no C1
// control), or 0.
std::size_t printableUtf8(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n;
    char32_t cp;
    // The lead byte fixes the length and gives the top bits. C0, C1 and F5 upwards never start a
    // valid sequence and fall to the final else.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1Fu;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0Fu;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07u;
    else return 0;
    // A sequence cut off by the end of the text is refused before any byte past the end is read.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3, then 3 * 64 + 0x29 gives 0xE9.
        cp = (cp << 6) | (b(i + k) & 0x3Fu);
    }
    // The smallest code point that needs n bytes. E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0; // overlong, surrogate
    if (cp <= 0x9F) return 0;                                                       // C1 control
    return n;
}
} // namespace

// A backslash in the text is not doubled, so the result is for reading and cannot be turned back
// into the original bytes.
std::string escapeForLog(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // On a bad sequence only the first byte is escaped and the next one gets a fresh try:
            // C3 followed by A becomes \xc3A.
            if (const std::size_t n = printableUtf8(text, i)) {
                out.append(text.substr(i, n));
                i += n;
                continue;
            }
        }
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            out += "\\x";
            // High half first, always two digits: byte 0x1B gives \x1b.
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
        ++i;
    }
    return out;
}

std::string formatLogLine(const LogLine& line) { return prefix(line.level) + escapeForLog(line.text) + "\n"; }

// Compares against logLevelName, so the spellings live in one place. The match is exact and
// case-sensitive.
std::optional<LogLevel> parseLogLevel(std::string_view name) {
    for (LogLevel l : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error})
        if (name == logLevelName(l)) return l;
    return std::nullopt;
}

std::string_view logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "";
}

void Log::debug(std::string_view text) { write(LogLevel::Debug, text); }
void Log::info(std::string_view text) { write(LogLevel::Info, text); }
void Log::warning(std::string_view text) { write(LogLevel::Warning, text); }
void Log::error(std::string_view text) { write(LogLevel::Error, text); }

namespace {

/// Writes lines that have passed the coalescing to standard error and to each sink of their level.
void dispatch(const std::vector<LogLine>& lines, bool toStderr, const std::vector<LogState::Sink>& sinks) {
    // Call without the mutex held: sinks run here and may log or add and remove sinks, which locks
    // it.
    auto& s = state();
    for (const LogLine& line : lines) {
        if (toStderr && static_cast<int>(line.level) >= s.stderrLevel.load()) {
            // One write per line with its length, so a NUL in the text does not end it.
            const std::string shown = formatLogLine(line);
            std::fwrite(shown.data(), 1, shown.size(), stderr);
            std::fflush(stderr);
        }
    }
    // A line logged by a sink arrives with an empty sink list and leaves here, before Reset could
    // clear the flag that the outer call still relies on.
    if (sinks.empty()) return;
    inSinks = true;
    // Clears the flag even when a sink throws; otherwise this thread's later lines would never
    // reach the sinks again.
    struct Reset {
        ~Reset() { inSinks = false; }
    } reset;
    for (const LogLine& line : lines)
        for (const auto& sink : sinks)
            if (line.level >= sink.level) sink.write(line);
}

/// Ends the coalescing windows that are over (every window with `all`) and writes their lines.
void flushRepeats(bool all) {
    auto& s = state();
    std::vector<LogLine> lines;
    std::vector<LogState::Sink> sinks;
    bool toStderr;
    {
        std::lock_guard lock(s.mutex);
        // Only the collecting happens under the lock; the finished lines are written below, once
        // it is released.
        s.repeats.expire(s.now(), all, lines);
        if (lines.empty()) return;
        if (!inSinks)
            for (auto& [id, sink] : s.sinks) sinks.push_back(sink);
        toStderr = s.toStderr;
    }
    dispatch(lines, toStderr, sinks);
}

} // namespace

void Log::write(LogLevel level, std::string_view text) {
    // A line that nobody takes stops here, before it is copied or counted as a repeat.
    if (!enabled(level)) return;
    auto& s = state();
    std::vector<LogLine> lines;
    std::vector<LogState::Sink> sinks;
    bool toStderr;
    {
        // However a line was put together, what it quotes from outside never makes it huge.
        LogLine line{level, text.size() > kMaxLineBytes ? excerpt(text, kMaxLineBytes) : std::string(text)};
        std::lock_guard lock(s.mutex);
        // Lines that admit adds to the list go out ahead of the new one, and they are written even
        // when the new line itself is held back.
        const bool written = s.repeats.admit(line, s.now(), lines);
        if (written) lines.push_back(std::move(line));
        if (lines.empty()) return;
        if (!inSinks)
            for (auto& [id, sink] : s.sinks) sinks.push_back(sink);
        toStderr = s.toStderr;
    }
    // With the lock released, lines from two threads may reach a sink in a different order from
    // the one they were admitted in.
    dispatch(lines, toStderr, sinks);
}

void Log::flush() { flushRepeats(false); }
void Log::flushAll() { flushRepeats(true); }

// Ids count up from 1 and are not reused, so an old id cannot hit a newer sink.
int Log::addSink(Sink sink, LogLevel level) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.sinks[id] = {std::move(sink), level};
    s.sinksChanged();
    return id;
}

// An unknown id changes nothing.
void Log::setSinkLevel(int id, LogLevel level) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (auto it = s.sinks.find(id); it != s.sinks.end()) it->second.level = level;
    s.sinksChanged();
}

// The lowest level is worked out again, so once the last sink that wanted debug lines is gone,
// enabled can turn them away early.
void Log::removeSink(int id) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.sinks.erase(id);
    s.sinksChanged();
}

void Log::setStderr(bool on) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.toStderr = on;
}

void Log::setLevel(LogLevel level) { state().stderrLevel = static_cast<int>(level); }
LogLevel Log::level() { return static_cast<LogLevel>(state().stderrLevel.load()); }

// The sinks are checked first, without the lock; only a level below all of them needs it, to read
// toStderr. With one sink at Warning and standard error at Info, an Info line passes on the second
// test. Do not call this with the mutex held.
bool Log::enabled(LogLevel level) {
    auto& s = state();
    if (static_cast<int>(level) >= s.sinkLevel.load()) return true;
    std::lock_guard lock(s.mutex);
    return s.toStderr && static_cast<int>(level) >= s.stderrLevel.load();
}

void Log::setRepeatLimit(int lines, double seconds) {
    // This must come before the lock below, as flushing takes the same mutex.
    flushAll(); // the windows under the old limit end with it
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.repeats.setLimit(lines, seconds);
}

// Waits for the mutex, so the clock is not swapped while another thread reads it.
void Log::setClock(std::function<double()> seconds) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.clock = std::move(seconds);
}

LogCapture::LogCapture() {
    // Registered at the default Debug level, so while a capture lives every level is enabled. It
    // stores the text unescaped and after coalescing, so repeats past the limit show up as a
    // summary. The sink holds this object's address, so the object must stay where it is.
    id_ = Log::addSink([this](const LogLine& l) {
        std::lock_guard lock(mutex_);
        lines_.push_back(l);
    });
}
LogCapture::~LogCapture() { Log::removeSink(id_); }

// Returns a copy, because other threads may add lines as soon as the lock is released.
std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}
std::vector<std::string> LogCapture::errors() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& l : lines_) if (l.level == LogLevel::Error) out.push_back(l.text);
    return out;
}
std::vector<std::string> LogCapture::infos() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& l : lines_) if (l.level == LogLevel::Info) out.push_back(l.text);
    return out;
}
bool LogCapture::contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (auto& l : lines_) if (l.text.find(text) != std::string::npos) return true;
    return false;
}
// An empty fragment, the default, is found in any text, so the call then asks whether there was an
// error at all.
bool LogCapture::hasError(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    for (auto& l : lines_)
        if (l.level == LogLevel::Error && l.text.find(fragment) != std::string::npos) return true;
    return false;
}
void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace gv
