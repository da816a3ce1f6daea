#pragma once
// The bounds of the world map's server link, read from the settings (docs/robustness.md). The
// values here are the built-in ones of the settings server.maxMessageBytes, server.maxQueuedBytes,
// server.maxQueuedMessages, server.maxUnits, server.maxRecords, server.maxPathPoints and
// server.silenceSeconds, which the world map declares with their ranges (WorldMapTypes.cpp), and
// those of worldmap.maxEffectsPerUnit and worldmap.maxEffects (live attack and hit effects on one
// unit object and on the whole map: past either, the oldest go) and server.reconnect,
// server.reconnectDelay and server.reconnectMaxDelay (a link that fails or ends connects again by
// itself after the delay, doubled after each failure up to the longest).
#include "worldmap/net/ServerMessage.hpp"

#include <cstddef>

namespace gv {

class Settings;

constexpr std::size_t kDefaultMaxEffectsPerUnit = 12;
constexpr std::size_t kDefaultMaxEffects = 300;

struct LinkLimits {
    std::size_t maxMessageBytes = 64u << 20;
    std::size_t maxQueuedBytes = 16u << 20;
    std::size_t maxQueuedMessages = 250000;
    std::size_t maxUnits = 10000;
    MessageLimits message;
    double silenceSeconds = 10;
    bool reconnect = true;
    double reconnectDelay = 1;
    double reconnectMaxDelay = 30;

    /// The limits the settings give (a value outside its range is logged and the built-in used).
    static LinkLimits fromSettings(const Settings& s);
};

} // namespace gv
