#include "worldmap/net/LinkLimits.hpp"

#include "platform/core/log.hpp"
#include "platform/core/settings.hpp"
#include "platform/core/text.hpp"

namespace gv {

double numberSetting(const Settings& s, const char* key, double fallback, double min, double max) {
    const auto text = s.find(key);
    if (!text) return fallback;
    double v = 0;
    if (tryParseDouble(*text, v) && v >= min && v <= max) return v;
    Log::error(std::string(key) + ": \"" + *text + "\" is not a number from " + formatNumber(min) + " to " +
               formatNumber(max) + "; using " + formatNumber(fallback));
    return fallback;
}

LinkLimits LinkLimits::fromSettings(const Settings& s) {
    LinkLimits l;
    auto count = [&s](const char* key, std::size_t fallback, double max) {
        return static_cast<std::size_t>(numberSetting(s, key, static_cast<double>(fallback), 1, max));
    };
    l.maxMessageBytes = count("server.maxMessageBytes", l.maxMessageBytes, 1e12);
    l.maxQueuedBytes = count("server.maxQueuedBytes", l.maxQueuedBytes, 1e12);
    l.maxQueuedMessages = count("server.maxQueuedMessages", l.maxQueuedMessages, 1e9);
    l.maxUnits = count("server.maxUnits", l.maxUnits, 1e9);
    l.message.maxRecords = count("server.maxRecords", l.message.maxRecords, 1e9);
    l.message.maxPathPoints = count("server.maxPathPoints", l.message.maxPathPoints, 1e9);
    l.silenceSeconds = numberSetting(s, "server.silenceSeconds", l.silenceSeconds, 0.001, 1e6);
    l.reconnect = s.getBool("server.reconnect", l.reconnect);
    l.reconnectDelay = numberSetting(s, "server.reconnectDelay", l.reconnectDelay, 0.001, 3600);
    l.reconnectMaxDelay = numberSetting(s, "server.reconnectMaxDelay", l.reconnectMaxDelay, 0.001, 86400);
    return l;
}

} // namespace gv
