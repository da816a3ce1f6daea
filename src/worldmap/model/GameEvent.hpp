#pragma once
// A small event asset that scenes can wire between objects: listeners register with a named
// GameEvent asset while enabled, and Raise() calls them from the last registered to the first.
#include "platform/core/registry.hpp"

#include <memory>
#include <string>
#include <vector>

namespace gv {

class GameEventListener;

class GameEvent {
public:
    std::vector<GameEventListener*> listeners;
    void RegisterListerner(GameEventListener* listener);
    void UnregisterListener(GameEventListener* listener);
    void Raise();

    /// The stored asset of that name (created at first use; the same object afterwards).
    static std::shared_ptr<GameEvent> asset(const std::string& name);
};

class GameEventListener : public Behaviour {
public:
    /// The asset listened to (content field "GameEvent": the asset's name).
    std::shared_ptr<GameEvent> gameEvent;
    /// Raised when the asset is raised.
    Event Response;

    void RaiseEvent();
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override { onDisable(); }
    static void describe(Fields<GameEventListener>& f);

private:
    bool registered_ = false;
};

} // namespace gv
