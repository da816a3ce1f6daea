#pragma once
// --log-file: the log written to a file as well as to standard error, for a window started
// without a terminal or a run whose log is kept.
#include "platform/core/log.hpp"

#include <fstream>
#include <mutex>
#include <string>

namespace gv::app {

/// Every log line from its level up (the level standard error shows), written as standard error
/// shows it, into a file that is created or emptied when the run starts.
class LogFile {
public:
    /// Throws GameError when the file cannot be written.
    explicit LogFile(const std::string& path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void setLevel(LogLevel level);
    /// A line of the program's own that is not a log line (the line that says why a run failed).
    void writeLine(const std::string& text);

private:
    std::mutex mutex_;
    std::ofstream out_;
    int sink_ = 0;
};

} // namespace gv::app
