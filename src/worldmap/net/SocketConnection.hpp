#pragma once
// The world map's link to the game server (behaviour on the scene object "SocketConnection").
// At its first frame it starts the receive thread, which connects to `server.host`:`server.port`
// (default 4445), frames the byte stream at each "\n" (LineFramer), parses every message and
// hands the messages of each read to the frame thread as one batch through the dispatcher, in
// arrival order. The link ends (logged, never reconnected) when the server closes it, a read
// fails, a message cannot be parsed, or a message grows beyond `server.maxMessageBytes`.
//
// Bounded: while more than `server.maxQueuedMessages` messages or `server.maxQueuedBytes` bytes
// wait for the frame thread, the receive thread reads nothing, so TCP flow control slows the
// server. A message past a size limit (LinkLimits) is refused and logged; the link goes on. The
// frame thread never waits for a parse: parsing holds no lock that sendMessage takes.
//
// Put it after the dispatcher (MainThread) and after ClientSocketHandler in the scene.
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
    static constexpr std::size_t kDefaultMaxMessageBytes = 64u << 20;

    /// Shared between the frame thread and the receive thread.
    struct Link;

    /// The connected client; null before the connection is made and when it failed.
    std::shared_ptr<TcpClient> socketConnection() const;
    /// Whether a connected client exists and the link has not ended.
    bool isConnected() const;
    /// Whether the receive thread is connecting now.
    bool isConnecting() const;
    /// Whether the receive loop has ended (connect failed, closed, or failed).
    bool hasEnded() const;
    /// Received messages handed to the frame thread and not yet applied, and their bytes.
    std::size_t queuedMessages() const;
    std::size_t queuedBytes() const;

    /// Encodes the text as ASCII (other characters become "?") and writes it in one write; dropped
    /// without notice when there is no connection; a failed write is logged ("Socket exception: ").
    void sendMessage(const std::string& clientMessage);

    /// Starts the receive thread (at the first frame).
    void connectToTcpServer();

    SocketConnection() = default;
    ~SocketConnection() override;
    void start() override;
    void onDestroy() override;

    /// The receive loop; runs on the receive thread.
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

private:
    std::shared_ptr<Link> link_;
    std::thread clientReceiveThread;
};

} // namespace gv
