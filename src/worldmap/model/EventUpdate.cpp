#include "worldmap/model/EventUpdate.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "worldmap/model/Server.hpp"

#include <algorithm>

namespace gv {
namespace {
// The registered tick: a weak reference to its object and the behaviour itself.
ObjectRef gInstanceObject;
EventUpdate* gInstance = nullptr;
} // namespace

std::vector<EventUpdate::Listener> EventUpdate::OnUpdate;

EventUpdate* EventUpdate::instance() { return gInstanceObject ? gInstance : nullptr; }

void EventUpdate::addOnUpdate(const void* key, Callback fn) {
    if (hasOnUpdate(key)) return;
    OnUpdate.push_back({key, std::move(fn)});
}

void EventUpdate::removeOnUpdate(const void* key) {
    auto it = std::find_if(OnUpdate.begin(), OnUpdate.end(), [&](const Listener& l) { return l.key == key; });
    if (it != OnUpdate.end()) OnUpdate.erase(it);
}

bool EventUpdate::hasOnUpdate(const void* key) {
    return std::any_of(OnUpdate.begin(), OnUpdate.end(), [&](const Listener& l) { return l.key == key; });
}

void EventUpdate::serverUpdate() {
    // A callback may leave the tick (an HQ that gives its capture up): run over a copy, skipping
    // callbacks removed meanwhile.
    const auto snapshot = OnUpdate;
    for (const auto& l : snapshot) {
        if (!hasOnUpdate(l.key)) continue;
        try {
            l.fn();
        } catch (const std::exception& e) {
            Log::error(std::string("EventUpdate: periodic tick callback failed: ") + e.what());
        }
    }
}

void EventUpdate::awake() {
    if (instance() && instance() != this) {
        gameObject().removeComponent(*this);
        return;
    }
    gInstance = this;
    gInstanceObject = ObjectRef(&gameObject());
    registered_ = true;
    // Only a root object can be kept across scene loads.
    GameObject* root = &gameObject();
    while (root->transform().parent()) root = &root->transform().parent()->gameObject();
    Engine::current().keepAcrossLoads(*root);
}

void EventUpdate::start() {
    if (!registered_) return;
    GameObject* obj = server.get();
    if (!obj) obj = find("Server");
    Server* s = obj ? obj->getComponent<Server>() : nullptr;
    if (!s) {
        Log::error("EventUpdate: no Server; the periodic tick does not run");
        return;
    }
    invokeRepeating([this] { serverUpdate(); }, 0, s->updateSpeed);
}

void EventUpdate::onDestroy() {
    if (registered_ && gInstance == this) {
        gInstance = nullptr;
        gInstanceObject = ObjectRef();
    }
}

void EventUpdate::describe(Fields<EventUpdate>& f) {
    f.add("server", &EventUpdate::server);
    f.method("serverUpdate", &EventUpdate::serverUpdate);
}

} // namespace gv
