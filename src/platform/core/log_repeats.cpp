/*
 * Thins out repeated log lines with one counted window per level and text. admit closes the
 * windows whose time is up, then finds or opens the line's own. windows_ owns the keys that order_
 * points at, so both must change together.
 */
#include "platform/core/log_repeats.hpp"

namespace gv {

void LogRepeats::setLimit(int lines, double seconds) {
    limit_ = lines;
    seconds_ = seconds;
}

void LogRepeats::endOldest(std::vector<LogLine>& summaries) {
    const auto it = windows_.find(*order_.front());
    // Popped before the erase below, which frees the string this pointer refers to.
    order_.pop_front();
    if (it == windows_.end()) return;
    if (it->second.more > 0)
        summaries.push_back({it->second.level, it->first.substr(1) + " ... and " + std::to_string(it->second.more) +
                                                   " more like this"});
    windows_.erase(it);
}

void LogRepeats::expire(double now, bool all, std::vector<LogLine>& summaries) {
    while (!order_.empty()) {
        const auto it = windows_.find(*order_.front());
        if (!all && it != windows_.end() && now - it->second.start < seconds_) break;
        endOldest(summaries);
    }
}

bool LogRepeats::admit(const LogLine& line, double now, std::vector<LogLine>& summaries) {
    expire(now, limit_ <= 0, summaries);
    if (limit_ <= 0) return true;
    std::string key;
    key.reserve(line.text.size() + 1);
    // One character for the level keeps the same text at two levels apart; endOldest cuts it off
    // with substr(1).
    key += static_cast<char>('0' + static_cast<int>(line.level));
    key += line.text;
    if (auto it = windows_.find(key); it != windows_.end()) {
        Window& w = it->second;
        if (w.written < limit_) return ++w.written, true;
        ++w.more;
        return false;
    }
    if (windows_.size() >= kFollowed) endOldest(summaries);
    const auto [it, added] = windows_.emplace(std::move(key), Window{line.level, now, 1, 0});
    // Map nodes stay put when the table rehashes, so the key's address holds until its erase.
    order_.push_back(&it->first);
    return true;
}

} // namespace gv
