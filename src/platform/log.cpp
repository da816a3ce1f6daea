/*
 * Sends each log line to standard error and to every registered sink, through one shared state
 * guarded by a mutex. LogCapture is such a sink: it registers itself on construction, collects
 * lines under its own mutex, answers queries on them and unregisters on destruction.
 */
#include "platform/log.hpp"

#include <cstdio>
#include <map>

namespace gv {
namespace {
struct LogState {
    std::mutex mutex;
    std::map<int, Log::Sink> sinks;
    int nextId = 1;
    bool toStderr = true;
};
LogState& state() {
    // Created on first use, so logging already works while other static objects are being set up.
    static LogState s;
    return s;
}
} // namespace

void Log::info(std::string_view text) { write(LogLevel::Info, text); }
void Log::error(std::string_view text) { write(LogLevel::Error, text); }

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    LogLine line{level, std::string(text)};
    // Sinks are copied under the lock and called after it is released, so a sink may itself log or
    // add and remove sinks without deadlocking.
    std::vector<Sink> sinks;
    bool toStderr;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [id, sink] : s.sinks) sinks.push_back(sink);
        toStderr = s.toStderr;
    }
    if (toStderr) {
        std::fprintf(stderr, "%s%s\n", level == LogLevel::Error ? "[error] " : "[info] ", line.text.c_str());
        std::fflush(stderr);
    }
    for (auto& sink : sinks) sink(line);
}

int Log::addSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Ids count up from 1 and are not reused after removal. The map is ordered by id, so sinks run
    // in the order they were added.
    int id = s.nextId++;
    s.sinks[id] = std::move(sink);
    return id;
}

void Log::removeSink(int id) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // An unknown id is ignored.
    s.sinks.erase(id);
}

void Log::setStderr(bool on) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.toStderr = on;
}

LogCapture::LogCapture() {
    id_ = Log::addSink([this](const LogLine& l) {
        std::lock_guard lock(mutex_);
        lines_.push_back(l);
    });
}
LogCapture::~LogCapture() { Log::removeSink(id_); }

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, since other threads may add lines once the lock is gone.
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
    // Case matters, and an empty text matches as soon as one line exists.
    for (auto& l : lines_) if (l.text.find(text) != std::string::npos) return true;
    return false;
}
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
