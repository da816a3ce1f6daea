#pragma once
// The world map's periodic tick. The first EventUpdate created registers itself, survives scene
// changes and calls every OnUpdate callback each `server.updateSpeed` seconds; a later one removes
// itself. HQs join the tick while they are being captured:
//
//   EventUpdate::addOnUpdate(this, [this] { onUpdate(); });   // join (one entry per key)
//   EventUpdate::removeOnUpdate(this);                         // leave (no effect when absent)
//
// Frame thread only.
#include "platform/core/registry.hpp"

#include <functional>
#include <vector>

namespace gv {

class Server;

class EventUpdate : public Behaviour {
public:
    using Callback = std::function<void()>;
    struct Listener {
        const void* key;
        Callback fn;
    };

    /// The registered tick, or null.
    static EventUpdate* instance();
    /// The callbacks of the tick, in the order added.
    static std::vector<Listener> OnUpdate;
    static void addOnUpdate(const void* key, Callback fn);
    static void removeOnUpdate(const void* key);
    static bool hasOnUpdate(const void* key);

    /// The scene's Server (its updateSpeed is the tick's interval); "Server" when not set.
    ObjectRef server;

    /// Calls every callback of OnUpdate in the order added.
    void serverUpdate();

    void awake() override;
    void start() override;
    void onDestroy() override;
    static void describe(Fields<EventUpdate>& f);

private:
    bool registered_ = false;
};

} // namespace gv
