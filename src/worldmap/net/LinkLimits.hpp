#pragma once
// The bounds of the world map's server link, from the settings (docs/robustness.md):
//
//   server.maxMessageBytes    64 MiB   the longest message; a longer one ends the link
//   server.maxQueuedBytes     16 MiB   received messages waiting for the frame thread, in bytes ...
//   server.maxQueuedMessages  250000   ... and in messages: past either the receive thread stops
//                                      reading until the frame thread has caught up (a frame's
//                                      worth of the fastest stream at 60 frames a second)
//   server.maxRecords         100000   records and path points in one message (else refused)
//   server.maxPathPoints      10000    points in one path (else the message is refused)
//   server.maxUnits           10000    units in the player's or the server's list, and unit objects
//                                      on the map (a message that would pass it is refused)
//   server.silenceSeconds     10       quiet time after which the log says the link is waiting
//   worldmap.maxEffectsPerUnit 12      live attack and hit effects on one unit object ...
//   worldmap.maxEffects       300      ... and on the whole map: past either, the oldest go
//   server.reconnect          true     a link that fails or ends connects again by itself ...
//   server.reconnectDelay     1        ... after this many seconds, doubled after each failure ...
//   server.reconnectMaxDelay  30       ... up to this many
//
// A setting that does not parse, or lies outside its range, is reported and its default used.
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

    static LinkLimits fromSettings(const Settings& s);
};

/// A numeric setting within [min, max]; a missing one is `fallback`, a bad one is logged and
/// `fallback`.
double numberSetting(const Settings& s, const char* key, double fallback, double min, double max);

} // namespace gv
