/*
 * Takes a snapshot of the link's settings: a later change needs another fromSettings call.
 */
#include "worldmap/net/LinkLimits.hpp"

#include "platform/core/settings.hpp"

namespace gv {

LinkLimits LinkLimits::fromSettings(const Settings& s) {
    // The cast drops a fraction (2.9 gives 2) and cannot represent a negative, so the settings'
    // ranges must exclude those.
    const auto count = [&s](const char* key) { return static_cast<std::size_t>(s.number(key)); };
    LinkLimits l;
    l.maxMessageBytes = count("server.maxMessageBytes");
    l.maxQueuedBytes = count("server.maxQueuedBytes");
    l.maxQueuedMessages = count("server.maxQueuedMessages");
    l.maxUnits = count("server.maxUnits");
    // Grouped apart because parseServerMessage takes just this part.
    l.message.maxRecords = count("server.maxRecords");
    l.message.maxPathPoints = count("server.maxPathPoints");
    l.silenceSeconds = s.number("server.silenceSeconds");
    l.reconnect = s.flag("server.reconnect");
    l.reconnectDelay = s.number("server.reconnectDelay");
    l.reconnectMaxDelay = s.number("server.reconnectMaxDelay");
    return l;
}

} // namespace gv
