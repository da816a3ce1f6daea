#pragma once
// The host bridge: host commands in (queued from any thread, run on the frame thread in arrival
// order) and host messages out (to a pluggable sink).
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

class Scene;

/// A communicator's table of host commands: exact, case-sensitive names to handlers.
class CommandTable {
public:
    using Handler = std::function<void(const std::string& payload)>;
    CommandTable& add(std::string name, Handler h);
    const Handler* find(std::string_view name) const;
    std::vector<std::string> names() const { return order_; }

private:
    std::map<std::string, Handler, std::less<>> handlers_;
    std::vector<std::string> order_;
};

/// Implemented by the behaviour that receives host commands (one per scene).
class HostCommandTarget {
public:
    virtual ~HostCommandTarget() = default;
    virtual const CommandTable& commandTable() const = 0;
};

struct HostCommand {
    std::string name;
    std::string payload;
    /// Set for an action of the embedding host (a setting change) that runs in the command order
    /// instead of a communicator's command.
    std::function<void()> action;
};

class HostBridge {
public:
    /// Receives (receiverClass, method, value) for each host message.
    using MessageSink = std::function<void(const std::string& receiverClass, const std::string& method,
                                           const std::string& value)>;

    /// Queues a host command; safe from any thread.
    void post(std::string name, std::string payload);
    /// Queues an action of the embedding host that runs on the frame thread in order with the
    /// commands (before those posted after it); safe from any thread.
    void postAction(std::string description, std::function<void()> action);
    /// Drops every queued command; returns how many there were.
    std::size_t clear();
    /// Runs queued commands against the scene's command target, in order, each to its end.
    /// Stops early (leaving the rest queued) when `stop()` turns true, e.g. after a scene change.
    void dispatch(Scene& scene, const std::function<bool()>& stop);
    bool hasPending() const;

    /// Calls the static method `method` of the class `receiverClass` with one string.
    void callStatic(const std::string& receiverClass, const std::string& method, const std::string& value);
    void setSink(MessageSink sink) { sink_ = std::move(sink); }

    /// Unloads the game view from the host (the process keeps running).
    void unload();
    bool unloaded() const { return unloaded_; }
    /// Called on unload (the desktop host stops drawing; an embedding may detach).
    std::function<void()> onUnload;
    /// Ends the process at once.
    [[noreturn]] void quit();

private:
    mutable std::mutex mutex_;
    std::deque<HostCommand> queue_;
    MessageSink sink_;
    bool unloaded_ = false;
};

/// Sends one host message: the current engine's host bridge calls `receiveMessage` of the receiver
/// class named by the `host.receiverClass` setting (looked up at every call) with `value`. This is
/// the one way game code talks back to the host; both communicators' `sendResultToJava` are it.
void sendResultToJava(const std::string& value);

} // namespace gv
