#pragma once
// Log lines with levels and pluggable sinks. Every line reaches every sink with its exact text;
// the standard-error sink shows lines from its level up and writes untrusted bytes quoted (control
// characters and bytes that are not printable text as escapes), so a line is never cut short by a
// NUL and never drives the terminal.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

/// In rising order: per-frame traces, plain information, something odd that the run survives,
/// a failure that stopped an operation.
enum class LogLevel { Debug, Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    /// A line longer than this is cut to its first kMaxLineBytes bytes and its whole length
    /// ("... (N bytes)"); text from outside goes into a line as an `excerpt` in the first place.
    static constexpr std::size_t kMaxLineBytes = 4096;
    using Sink = std::function<void(const LogLine&)>;
    static void debug(std::string_view text);
    static void info(std::string_view text);
    static void warning(std::string_view text);
    static void error(std::string_view text);
    static void write(LogLevel level, std::string_view text);
    /// Adds a sink that receives every line from `level` up. Returns an id.
    static int addSink(Sink sink, LogLevel level = LogLevel::Debug);
    static void setSinkLevel(int id, LogLevel level);
    static void removeSink(int id);
    /// Turns the standard-error sink on or off (tests that capture everything).
    static void setStderr(bool on);
    /// The lowest level that the standard-error sink shows (Info unless set).
    static void setLevel(LogLevel level);
    static LogLevel level();
    /// True when a line of `level` reaches at least one sink; lets a caller skip building a trace.
    static bool enabled(LogLevel level);

    /// Repeated lines (one level, one text) are coalesced on every sink: `lines` of them are
    /// written per window of `seconds`, the rest counted, and when the window is over one line
    /// "TEXT ... and N more like this" follows (log_repeats.hpp). 0 lines: every line is written.
    /// The defaults are 10 lines a second.
    static void setRepeatLimit(int lines, double seconds);
    /// Writes the lines of the coalescing windows that are over (the engine calls it every frame),
    /// so a flood that stopped is summed up without waiting for the next line.
    static void flush();
    /// Writes the lines of every coalescing window, over or not (when a view or program ends).
    static void flushAll();
    /// The clock of the coalescing windows, in seconds; empty: the steady clock. Tests drive it.
    static void setClock(std::function<double()> seconds);
};

/// "debug", "info", "warning" or "error"; nullopt for anything else.
std::optional<LogLevel> parseLogLevel(std::string_view name);
std::string_view logLevelName(LogLevel level);

/// The text as a log line shows it: printable ASCII and valid UTF-8 text stay as they are; tab,
/// line breaks, other control characters, DEL, C1 controls and bytes that are not valid UTF-8 become
/// \t, \n, \r or \xNN. Nothing is dropped, NULs included.
std::string escapeForLog(std::string_view text);

/// The line as the standard-error sink writes it: its level in brackets, the text quoted as
/// escapeForLog does, and a line break ("[info] Engine: loading scene 0 (startup)\n").
std::string formatLogLine(const LogLine& line);

/// Collects every line while alive (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<LogLine> lines() const;
    std::vector<std::string> errors() const;
    std::vector<std::string> infos() const;
    bool contains(std::string_view text) const;
    bool hasError(std::string_view fragment = {}) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
    int id_;
};

} // namespace gv
