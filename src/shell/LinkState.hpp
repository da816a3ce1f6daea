#pragma once
// The world map's link to the game server as a host may ask for it from any thread (the C API's
// gv_link_state): its state and the seconds to the next connect.
namespace gv {

struct LinkStateNow {
    enum State { None = 0, Connecting = 1, Connected = 2, Offline = 3, Failed = 4 } state = None;
    double retrySeconds = 0;
};

/// The link of the current scene now; None when the scene has none. Never waits for the frame
/// thread.
LinkStateNow currentLinkState();

} // namespace gv
