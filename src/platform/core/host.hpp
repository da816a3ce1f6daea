#pragma once
// The host bridge: host commands in (queued from any thread, run on the frame thread in arrival
// order, a bounded number a frame) and host messages out (to a pluggable sink).
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

class Scene;
class Settings;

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

/// Implemented by the behaviour that receives host commands (one per scene). Every one that
/// exists is known to the bridge, so finding a scene's receiver walks none of its objects.
class HostCommandTarget {
public:
    HostCommandTarget();
    virtual ~HostCommandTarget();
    HostCommandTarget(const HostCommandTarget&) = delete;
    HostCommandTarget& operator=(const HostCommandTarget&) = delete;
    virtual const CommandTable& commandTable() const = 0;
};

struct HostCommand {
    std::string name;
    std::string payload;
    /// Set for an action of the embedding host (a setting change) that runs in the command order
    /// instead of a communicator's command.
    std::function<void()> action;
};

/// What a host may queue and what a frame runs (docs/robustness.md). Read from the settings when
/// the engine starts.
struct HostLimits {
    std::size_t maxNameBytes = 256;            // host.maxNameBytes
    std::size_t maxPayloadBytes = 64u << 10;   // host.maxPayloadBytes
    std::size_t maxQueuedCommands = 10000;     // host.maxQueuedCommands
    std::size_t maxQueuedBytes = 16u << 20;    // host.maxQueuedBytes
    std::size_t maxCommandsPerFrame = 100;     // host.maxCommandsPerFrame
    double frameBudget = 0;                    // host.frameBudget, seconds; 0: no time limit

    static HostLimits fromSettings(const Settings& s);
};

/// A post that was refused; nothing of it was queued.
struct PostRefusal {
    enum class Why {
        TooLong, // the name or the payload is longer than its limit
        Full,    // the queue holds its most commands or bytes
        Closed,  // the queue was closed (the view is going away)
    } why;
    std::string text;
};

class HostBridge {
public:
    /// Receives (receiverClass, method, value) for each host message.
    using MessageSink = std::function<void(const std::string& receiverClass, const std::string& method,
                                           const std::string& value)>;

    void setLimits(const HostLimits& limits);
    HostLimits limits() const;

    /// Queues a host command; safe from any thread. Refused, with nothing queued, when the name or
    /// the payload is longer than its limit or the queue is full.
    std::optional<PostRefusal> post(std::string name, std::string payload);
    /// Queues an action of the embedding host that runs on the frame thread in order with the
    /// commands (before those posted after it); safe from any thread. Refused when the queue is full.
    std::optional<PostRefusal> postAction(std::string description, std::function<void()> action);
    /// Drops every queued command without running it; returns how many there were. A dispatch
    /// under way runs nothing more of what was queued.
    std::size_t clear();
    /// Drops every queued command, as clear() does, and refuses every later post: in one step,
    /// so a dispatch under way that finishes its command finds nothing more to run, whatever the
    /// command saw meanwhile. Returns how many were dropped.
    std::size_t close();
    /// Runs queued commands against the scene's command target, in order, each to its end, at most
    /// `maxCommandsPerFrame` of them and (with a `frameBudget`) none once the budget is spent after
    /// the first; the rest wait for the next frame. Stops early (leaving the rest queued) when
    /// `stop()` turns true, e.g. after a scene change.
    void dispatch(Scene& scene, const std::function<bool()>& stop);
    bool hasPending() const;
    std::size_t pendingCount() const;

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
    std::optional<PostRefusal> push(HostCommand cmd);
    mutable std::mutex mutex_;
    std::deque<HostCommand> queue_;
    std::size_t queuedBytes_ = 0;
    bool toldFull_ = false; // the log has said the queue is full (again once it has drained)
    bool closed_ = false;
    HostLimits limits_;
    MessageSink sink_;
    bool unloaded_ = false;
};

/// Sends one host message: the current engine's host bridge calls `receiveMessage` of the receiver
/// class named by the `host.receiverClass` setting (looked up at every call) with `value`. This is
/// the one way game code talks back to the host; both communicators' `sendResultToJava` are it.
void sendResultToJava(const std::string& value);

} // namespace gv
