#include "platform/core/host.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/internal/guarded.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace gv {

CommandTable& CommandTable::add(std::string name, Handler h) {
    if (!handlers_.count(name)) order_.push_back(name);
    handlers_[std::move(name)] = std::move(h);
    return *this;
}

const CommandTable::Handler* CommandTable::find(std::string_view name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : &it->second;
}

void HostBridge::post(std::string name, std::string payload) {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(name), std::move(payload), {}});
}

void HostBridge::postAction(std::string description, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(description), {}, std::move(action)});
}

std::size_t HostBridge::clear() {
    std::lock_guard lock(mutex_);
    const std::size_t n = queue_.size();
    queue_.clear();
    return n;
}

bool HostBridge::hasPending() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

namespace {
const CommandTable* findTable(Scene& scene) {
    for (auto& o : scene.objects())
        if (!o->pendingDestroy() && o->activeInHierarchy())
            for (auto& c : o->components())
                if (auto* t = dynamic_cast<HostCommandTarget*>(c.get()); t && c->enabled) return &t->commandTable();
    return nullptr;
}
} // namespace

void HostBridge::dispatch(Scene& scene, const std::function<bool()>& stop) {
    for (;;) {
        if (stop && stop()) return;
        HostCommand cmd;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            cmd = std::move(queue_.front());
            queue_.pop_front();
        }
        if (cmd.action) {
            guarded([&cmd] { return cmd.name + " failed"; }, cmd.action);
            continue;
        }
        // The target is looked up per command: a command may remove the communicator.
        const CommandTable* table = findTable(scene);
        const CommandTable::Handler* handler = table ? table->find(cmd.name) : nullptr;
        if (!handler) {
            Log::error("HostBridge: Unknown host command: " + cmd.name +
                       (table ? "" : " (no command receiver in this scene)"));
            continue;
        }
        guarded([&cmd] { return "Host command " + cmd.name + "(" + cmd.payload + ") failed"; },
                [&] { (*handler)(cmd.payload); });
    }
}

void HostBridge::callStatic(const std::string& receiverClass, const std::string& method, const std::string& value) {
    if (sink_) sink_(receiverClass, method, value);
    else {
        std::fprintf(stdout, "%s\n", value.c_str());
        std::fflush(stdout);
    }
}

void sendResultToJava(const std::string& value) {
    Engine& e = Engine::current();
    e.host().callStatic(e.settings().get("host.receiverClass"), "receiveMessage", value);
}

void HostBridge::unload() {
    unloaded_ = true;
    Log::info("HostBridge: game view unloaded from the host");
    if (onUnload) onUnload();
}

void HostBridge::quit() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

} // namespace gv
