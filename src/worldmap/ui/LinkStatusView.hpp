#pragma once
// The server link's state where the player sees it (the top bar): "ONLINE", "CONNECTING...",
// "OFFLINE - retrying in N s (tap to retry)", or why the link has failed. A tap on it (the button
// on its object) connects again at once. The text goes to the Text of its child "Label" (or of its
// own object), the colour also to the Image of its child "Dot".
//
// Scene reference: "link", the object carrying the SocketConnection (default "SocketConnection").
#include "platform/core/registry.hpp"
#include "worldmap/net/SocketConnection.hpp"

#include <string>

namespace gv {

class LinkStatusView : public Behaviour {
public:
    ObjectRef link;

    /// What the player reads for a status, and its colour.
    static std::string textFor(const SocketConnection::Status& s);
    static Color colorFor(SocketConnection::State s);
    /// The text shown now.
    const std::string& shown() const { return shown_; }
    /// Connects again now (the tap).
    void retry();

    void awake() override;
    void update() override;
    static void describe(Fields<LinkStatusView>& f);

private:
    SocketConnection* connection() const;
    std::string shown_;
};

} // namespace gv
