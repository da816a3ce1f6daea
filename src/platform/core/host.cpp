#include "platform/core/host.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/live_list.hpp"
#include "platform/core/log.hpp"
#include "platform/core/settings.hpp"
#include "platform/core/text.hpp"
#include "platform/internal/guarded.hpp"

#include <algorithm>
#include <chrono>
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

namespace {
// Every command receiver that exists.
LiveList<HostCommandTarget>& targets() {
    // Never destroyed: an engine torn down at exit may still remove its own from it.
    static auto* list = new LiveList<HostCommandTarget>;
    return *list;
}

// What an entry holds against host.maxQueuedBytes.
std::size_t entryBytes(const HostCommand& c) { return sizeof(HostCommand) + c.name.size() + c.payload.size(); }

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
} // namespace

HostCommandTarget::HostCommandTarget() { targets().add(this); }
HostCommandTarget::~HostCommandTarget() { targets().remove(this); }

HostLimits HostLimits::fromSettings(const Settings& s) {
    const auto count = [&s](const char* key) { return static_cast<std::size_t>(s.number(key)); };
    HostLimits l;
    l.maxNameBytes = count("host.maxNameBytes");
    l.maxPayloadBytes = count("host.maxPayloadBytes");
    l.maxQueuedCommands = count("host.maxQueuedCommands");
    l.maxQueuedBytes = count("host.maxQueuedBytes");
    l.maxCommandsPerFrame = count("host.maxCommandsPerFrame");
    l.frameBudget = s.number("host.frameBudget");
    return l;
}

void HostBridge::setLimits(const HostLimits& limits) {
    std::lock_guard lock(mutex_);
    limits_ = limits;
}

HostLimits HostBridge::limits() const {
    std::lock_guard lock(mutex_);
    return limits_;
}

std::optional<PostRefusal> HostBridge::push(HostCommand cmd) {
    const std::size_t bytes = entryBytes(cmd);
    std::lock_guard lock(mutex_);
    if (closed_) return PostRefusal{PostRefusal::Why::Closed, "host command " + excerpt(cmd.name) + " refused: the queue is closed"};
    const char* full = queue_.size() >= limits_.maxQueuedCommands                ? "commands"
                       : queuedBytes_ + bytes > limits_.maxQueuedBytes ? "bytes"
                                                                        : nullptr;
    if (full) {
        const bool byCount = full[0] == 'c';
        std::string text = "host command " + excerpt(cmd.name) + " refused: the queue is full (" +
                           std::to_string(byCount ? queue_.size() : queuedBytes_) + " " + full + " waiting, " +
                           (byCount ? "host.maxQueuedCommands " + std::to_string(limits_.maxQueuedCommands)
                                    : "host.maxQueuedBytes " + std::to_string(limits_.maxQueuedBytes)) +
                           ")";
        if (!toldFull_) {
            toldFull_ = true;
            Log::error("HostBridge: " + text + "; posts are refused until the frames have run what waits");
        }
        return PostRefusal{PostRefusal::Why::Full, std::move(text)};
    }
    queuedBytes_ += bytes;
    queue_.push_back(std::move(cmd));
    return std::nullopt;
}

std::optional<PostRefusal> HostBridge::post(std::string name, std::string payload) {
    HostLimits limits = this->limits();
    if (name.size() > limits.maxNameBytes)
        return PostRefusal{PostRefusal::Why::TooLong, "host command " + excerpt(name) + " refused: its name is longer than host.maxNameBytes (" +
                                                          std::to_string(limits.maxNameBytes) + " bytes)"};
    if (payload.size() > limits.maxPayloadBytes)
        return PostRefusal{PostRefusal::Why::TooLong, "host command " + excerpt(name) + " refused: its payload of " +
                                                          std::to_string(payload.size()) +
                                                          " bytes is longer than host.maxPayloadBytes (" +
                                                          std::to_string(limits.maxPayloadBytes) + ")"};
    return push({std::move(name), std::move(payload), {}});
}

std::optional<PostRefusal> HostBridge::postAction(std::string description, std::function<void()> action) {
    return push({std::move(description), {}, std::move(action)});
}

std::size_t HostBridge::clear() {
    std::lock_guard lock(mutex_);
    const std::size_t n = queue_.size();
    queue_.clear();
    queuedBytes_ = 0;
    toldFull_ = false;
    return n;
}

std::size_t HostBridge::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    const std::size_t n = queue_.size();
    queue_.clear();
    queuedBytes_ = 0;
    return n;
}

bool HostBridge::hasPending() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

std::size_t HostBridge::pendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

namespace {
// The scene's command receiver: the first enabled one, in scene order, on an active object that
// is not being removed.
const CommandTable* findTable(Scene& scene) {
    const Component* best = nullptr;
    const HostCommandTarget* bestTarget = nullptr;
    targets().forEach([&](HostCommandTarget* t) {
        const auto* c = dynamic_cast<const Component*>(t);
        if (!c || !c->attached() || !c->enabled) return;
        const GameObject& o = c->gameObject();
        if (&o.scene() != &scene || o.pendingDestroy() || !o.activeInHierarchy()) return;
        if (!best || Scene::inOrder(o, best->gameObject())) best = c, bestTarget = t;
    });
    return bestTarget ? &bestTarget->commandTable() : nullptr;
}
} // namespace

void HostBridge::dispatch(Scene& scene, const std::function<bool()>& stop) {
    const HostLimits limits = this->limits();
    const auto began = std::chrono::steady_clock::now();
    for (std::size_t ran = 0;; ++ran) {
        if (stop && stop()) return;
        // The frame's share of the queue: the rest waits for the next frame, in order.
        if (ran >= limits.maxCommandsPerFrame) return;
        if (ran > 0 && limits.frameBudget > 0 && seconds(std::chrono::steady_clock::now() - began) >= limits.frameBudget)
            return;
        HostCommand cmd;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            cmd = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= std::min(queuedBytes_, entryBytes(cmd));
            if (queue_.empty()) toldFull_ = false;
        }
        if (cmd.action) {
            guarded([&cmd] { return cmd.name + " failed"; }, cmd.action);
            continue;
        }
        // The target is looked up per command: a command may remove the communicator.
        const CommandTable* table = findTable(scene);
        const CommandTable::Handler* handler = table ? table->find(cmd.name) : nullptr;
        if (!handler) {
            Log::error("HostBridge: Unknown host command: " + excerpt(cmd.name) +
                       (table ? "" : " (no command receiver in this scene)"));
            continue;
        }
        guarded([&cmd] { return "Host command " + excerpt(cmd.name) + "(" + excerpt(cmd.payload) + ") failed"; },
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
    e.host().callStatic(e.settings().text("host.receiverClass"), "receiveMessage", value);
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
