#pragma once
// The world map's link to the game server (behaviour on the scene object "SocketConnection").
// At its first frame it starts the receive thread, which connects to `server.host`:`server.port`
// (default 4445), frames the byte stream at each "\n" (LineFramer), parses every message and
// hands the messages of each read to the frame thread as one batch through the dispatcher, in
// arrival order.
//
// A link that cannot connect, or that ends (the server closes it, a read fails, a message cannot
// be parsed or grows beyond `server.maxMessageBytes`), is offline: with `server.reconnect` on (the
// default) it connects again by itself after a growing delay (`server.reconnectDelay`, 1 s,
// doubling up to `server.reconnectMaxDelay`, 30 s, each with a fifth of jitter either way);
// retryNow() tries at once. After a reconnect the handler asks the server for the player's data
// again (ClientSocketHandler::linkUp). With reconnecting off, a link that fails stays failed until
// retryNow().
//
// Requests: sendMessage writes at once while connected. While the link connects or is offline it
// holds the requests, in order, up to `server.maxQueuedMessages` requests and
// `server.maxQueuedBytes` bytes (a request past either is refused with a logged error), and sends
// them first when it connects. A link that fails for good (reconnecting off, or no server address)
// drops what it holds with one log line saying how many, and refuses later requests with a log line
// each until it is retried.
//
// Bounded: while more than `server.maxQueuedMessages` messages or `server.maxQueuedBytes` bytes
// wait for the frame thread, the receive thread reads nothing, so TCP flow control slows the
// server. A message past a size limit (LinkLimits) is refused and logged; the link goes on. The
// frame thread never waits for a parse: parsing holds no lock that sendMessage takes.
//
// Put it after the dispatcher (MainThread) in the scene.
#include "platform/core/registry.hpp"
#include "worldmap/net/ServerMessage.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace gv {

class TcpClient;

class SocketConnection : public Behaviour {
public:
    static constexpr int kDefaultPort = 4445;
    static constexpr std::size_t kReceiveBuffer = 2048;

    /// Shared between the frame thread and the receive thread.
    struct Link;

    /// What the link is doing, as the player and the host see it.
    enum class State {
        None,       // no link (before the first frame, or after the scene)
        Connecting, // a connect is under way
        Connected,
        Offline,    // not connected; a new connect follows after `retryIn` seconds
        Failed,     // not connected, and no new connect follows by itself (retryNow() tries)
    };
    struct Status {
        State state = State::None;
        /// Seconds until the next connect (Offline only).
        double retryIn = 0;
        /// Connections made so far (1 after the first, 2 after the first reconnect, ...).
        int connections = 0;
        /// Why the link is offline or failed ("" while connected).
        std::string reason;
        /// Requests held until the link connects.
        std::size_t heldRequests = 0;
    };
    Status status() const;
    /// The status of the world map's link of the current scene, from any thread (None without
    /// one); the C API's gv_link_state reads it.
    static Status current();
    /// The state's name as the C API and the docs write it: "none", "connecting", ...
    static const char* stateName(State s);

    /// Connects again now, when offline or failed (nothing while connecting or connected).
    void retryNow();

    /// The connected client; null before the connection is made and while offline.
    std::shared_ptr<TcpClient> socketConnection() const;
    /// Whether a connected client exists.
    bool isConnected() const;
    /// Whether the receive thread is connecting now.
    bool isConnecting() const;
    /// Whether the link is offline or failed now, or (without reconnecting) has ended for good.
    bool hasEnded() const;
    /// Received messages handed to the frame thread and not yet applied, and their bytes.
    std::size_t queuedMessages() const;
    std::size_t queuedBytes() const;

    /// Encodes the text as ASCII (other characters become "?") and writes it in one write, or
    /// holds it while the link is not connected (above). A write that fails closes the connection
    /// and holds the request for the next one.
    void sendMessage(const std::string& clientMessage);

    /// Starts the receive thread (at the first frame).
    void connectToTcpServer();

    SocketConnection() = default;
    ~SocketConnection() override;
    void awake() override;
    void start() override;
    void onDestroy() override;

    /// The receive thread: connects, serves the connection, and connects again while allowed.
    static void ListenForData(const std::shared_ptr<Link>& link);

    /// Parses one message into a reused value on the receive thread (parseServerMessage unless
    /// replaced before the first frame; tests hold a parse in progress with it). Left alone, the
    /// message the server sends most, unit positions alone, is read the short way instead
    /// (parseUnitPositionsOnly, into the batch's records); once replaced, every message goes
    /// through it.
    std::function<void(std::string_view, const MessageLimits&, ServerMessage&)> parseMessage;

    /// ASCII encoding of outgoing text: each non-ASCII character (a UTF-8 sequence) becomes "?".
    static std::string toAscii(const std::string& text);
    /// ASCII decoding of received bytes: each byte above 127 becomes "?".
    static std::string fromAscii(const char* bytes, std::size_t n);

    /// The wait before connect attempt `failures` + 1: `first` doubled per failure up to `most`,
    /// times 0.8 + 0.4 r for r in [0, 1) (jitter), never above `most`.
    static double reconnectDelay(int failures, double first, double most, double r);

private:
    /// Makes the link's shared state (once), reading the settings.
    Link& link();
    std::shared_ptr<Link> link_;
    std::thread clientReceiveThread;
};

} // namespace gv
