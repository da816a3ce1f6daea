#pragma once
// Information and error lines with pluggable sinks.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

enum class LogLevel { Info, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    using Sink = std::function<void(const LogLine&)>;
    static void info(std::string_view text);
    static void error(std::string_view text);
    static void write(LogLevel level, std::string_view text);
    /// Replaces every sink by `sink` (the default sink writes to standard error). Returns an id.
    static int addSink(Sink sink);
    static void removeSink(int id);
    /// Drops the default standard-error sink (tests that capture everything).
    static void setStderr(bool on);
};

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
