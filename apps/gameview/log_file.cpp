/*
 * Registers a log sink that writes to a file; the sink and writeLine() share one mutex, so lines
 * from different threads do not mix.
 */
#include "log_file.hpp"

#include "platform/core/game_error.hpp"

#include <cerrno>
#include <cstring>

namespace gv::app {

LogFile::LogFile(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) throw GameError("--log-file: cannot write " + path + " (" + std::strerror(errno) + ")");
    sink_ = Log::addSink(
        [this](const LogLine& line) {
            // Formatted before locking, so other threads wait only for the write.
            const std::string shown = formatLogLine(line);
            std::lock_guard lock(mutex_);
            // Flushed at once: the file is complete even when the process is ended from outside.
            out_.write(shown.data(), static_cast<std::streamsize>(shown.size())).flush();
        },
        Log::level());
}

void LogFile::setLevel(LogLevel level) { Log::setSinkLevel(sink_, level); }

// The sink uses this object's mutex and stream, so it is removed before they are destroyed.
LogFile::~LogFile() { Log::removeSink(sink_); }

void LogFile::writeLine(const std::string& text) {
    std::lock_guard lock(mutex_);
    out_ << escapeForLog(text) << '\n' << std::flush;
}

} // namespace gv::app
