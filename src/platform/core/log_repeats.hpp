#pragma once
// Repeated log lines coalesced: of the lines with one level and one text, the first few of a
// window of time are written and the rest only counted; when the window ends one line says how
// many more there were ("... and 457 more like this"). A flood of one line then writes a bounded
// number of lines a second on every sink. Lines that differ are all written.
#include "platform/core/log.hpp"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace gv {

class LogRepeats {
public:
    /// `lines` of one level and text are written per window of `seconds`; 0 lines: all are written.
    void setLimit(int lines, double seconds);
    /// Whether `line`, logged at `now` (seconds), is written; adds to `summaries` the lines of the
    /// windows that have ended by then.
    bool admit(const LogLine& line, double now, std::vector<LogLine>& summaries);
    /// Adds to `summaries` the lines of the windows ended by `now`, or of every window (`all`).
    void expire(double now, bool all, std::vector<LogLine>& summaries);

private:
    struct Window {
        LogLevel level;
        double start;
        int written = 0;
        std::uint64_t more = 0;
    };
    /// Ends the oldest window, with its summary when lines were held back.
    void endOldest(std::vector<LogLine>& summaries);

    // Windows by level and text; `order_` holds their keys by start, which is the order they end.
    std::unordered_map<std::string, Window> windows_;
    std::deque<const std::string*> order_;
    int limit_ = 10;
    double seconds_ = 1.0;
    // Texts followed at once; a new one beyond it ends the oldest window early.
    static constexpr std::size_t kFollowed = 256;
};

} // namespace gv
