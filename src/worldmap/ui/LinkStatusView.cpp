/*
 * Polls the server link's status each frame and turns it into a text and a colour. The label and
 * dot are touched only when the text differs from the one last shown. A tap on the object's button
 * asks the link to connect again.
 */
#include "worldmap/ui/LinkStatusView.hpp"

#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"

#include <cmath>

namespace gv {

std::string LinkStatusView::textFor(const SocketConnection::Status& s) {
    using State = SocketConnection::State;
    switch (s.state) {
    case State::None: return "NO SERVER LINK";
    // A count above zero means the link was connected before, so this attempt is a reconnect.
    case State::Connecting: return s.connections > 0 ? "RECONNECTING..." : "CONNECTING...";
    case State::Connected: return "ONLINE";
    case State::Offline: {
        // Rounded up, so 2.1 s reads as 3 and 0 appears only when no wait is left.
        const int in = static_cast<int>(std::ceil(s.retryIn));
        return "OFFLINE - retrying in " + std::to_string(in) + " s (tap to retry)";
    }
    case State::Failed:
        // Depends on the wording of the reason: it must contain "server.host" for this text to
        // appear.
        if (s.reason.find("server.host") != std::string::npos) return "OFFLINE - no server set (server.host)";
        return "OFFLINE - tap to retry";
    }
    return {};
}

Color LinkStatusView::colorFor(SocketConnection::State s) {
    using State = SocketConnection::State;
    switch (s) {
    case State::Connected: return {0.45f, 0.85f, 0.45f, 1};
    case State::Connecting: return {0.95f, 0.78f, 0.3f, 1};
    case State::Offline:
    case State::Failed: return {0.95f, 0.42f, 0.35f, 1};
    case State::None: break;
    }
    return {0.7f, 0.7f, 0.7f, 1};
}

// An object set in `link` wins over the lookup by name. Without a connection, retry() does nothing
// and update() shows the State::None text.
SocketConnection* LinkStatusView::connection() const {
    GameObject* obj = link ? link.get() : gameObject().scene().findAny("SocketConnection");
    return obj ? obj->getComponent<SocketConnection>() : nullptr;
}

void LinkStatusView::retry() {
    if (auto* c = connection()) c->retryNow();
}

void LinkStatusView::awake() {
    if (auto* b = gameObject().getComponent<Button>()) b->onClick.add([this] { retry(); });
}

void LinkStatusView::update() {
    const SocketConnection* c = connection();
    const SocketConnection::Status s = c ? c->status() : SocketConnection::Status{};
    std::string text = textFor(s);
    // Comparing the text alone is enough because states of different colours never share a text. A
    // new state or wording must keep that, or the old colour stays.
    if (text == shown_) return;
    shown_ = std::move(text);
    const Color color = colorFor(s.state);
    Transform* label = transform().find("Label");
    if (auto* t = (label ? label->gameObject() : gameObject()).getComponent<Text>()) {
        t->text = shown_;
        t->color = color;
    }
    if (Transform* dot = transform().find("Dot"))
        if (auto* image = dot->gameObject().getComponent<Image>()) image->color = color;
}

void LinkStatusView::describe(Fields<LinkStatusView>& f) {
    f.add("link", &LinkStatusView::link);
    f.method("retry", &LinkStatusView::retry);
}

} // namespace gv
