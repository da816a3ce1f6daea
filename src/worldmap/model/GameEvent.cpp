/*
 * Connects named events to their listeners through a table that lives as long as the program.
 * Loading a listener's content looks its event up by name, enabling the listener adds its raw
 * pointer to that event, and a raise invokes its Response. Disabling takes the pointer out again,
 * which has to happen before the listener dies because the event does not own it.
 */
#include "worldmap/model/GameEvent.hpp"

#include <algorithm>
#include <map>
#include <mutex>

namespace gv {

void GameEvent::RegisterListerner(GameEventListener* listener) { listeners.push_back(listener); }

void GameEvent::UnregisterListener(GameEventListener* listener) {
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end()) listeners.erase(it);
}

void GameEvent::Raise() {
    // From the last registered to the first, so that a listener may unregister itself.
    for (std::size_t i = listeners.size(); i-- > 0;)
        if (i < listeners.size()) listeners[i]->RaiseEvent();
}

std::shared_ptr<GameEvent> GameEvent::asset(const std::string& name) {
    static std::map<std::string, std::shared_ptr<GameEvent>> assets;
    // The subscript inserts a null pointer for a new name, which the next line fills.
    auto& a = assets[name];
    if (!a) a = std::make_shared<GameEvent>();
    return a;
}

void GameEventListener::RaiseEvent() { Response.invoke(); }

void GameEventListener::onEnable() {
    // The flag keeps a repeated enable from adding a second entry, which would invoke Response
    // twice per raise.
    if (gameEvent && !registered_) {
        gameEvent->RegisterListerner(this);
        registered_ = true;
    }
}

void GameEventListener::onDisable() {
    // Destruction calls this too, so the flag makes the second call do nothing.
    if (gameEvent && registered_) {
        gameEvent->UnregisterListener(this);
        registered_ = false;
    }
}

void GameEventListener::describe(Fields<GameEventListener>& f) {
    f.add("GameEvent", std::function<void(GameEventListener&, const json&, LoadContext&)>(
                           [](GameEventListener& l, const json& j, LoadContext& ctx) {
                               std::string name;
                               fromJson(j, name, ctx);
                               l.gameEvent = GameEvent::asset(name);
                           }))
        .add("Response", &GameEventListener::Response);
    f.method("RaiseEvent", &GameEventListener::RaiseEvent);
}

} // namespace gv
