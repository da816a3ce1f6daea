/*
 * Translates the socket connection's status into the host-facing link state, working from one copy
 * so that state and retry time belong together.
 */
#include "shell/LinkState.hpp"

#include "worldmap/net/SocketConnection.hpp"

namespace gv {

LinkStateNow currentLinkState() {
    using S = SocketConnection::State;
    const SocketConnection::Status s = SocketConnection::current();
    LinkStateNow out;
    switch (s.state) {
    case S::None: out.state = LinkStateNow::None; break;
    case S::Connecting: out.state = LinkStateNow::Connecting; break;
    case S::Connected: out.state = LinkStateNow::Connected; break;
    case S::Offline: out.state = LinkStateNow::Offline; break;
    case S::Failed: out.state = LinkStateNow::Failed; break;
    }
    // The wait counts only while offline; other states report 0, whatever retryIn holds.
    out.retrySeconds = s.state == S::Offline ? s.retryIn : 0;
    return out;
}

} // namespace gv
