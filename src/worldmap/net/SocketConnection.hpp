#pragma once
// The world map's link to the game server (behaviour on the scene object "SocketConnection").
// At its first frame it starts the receive thread, which connects to `server.host`:`server.port`
// (default 4445), frames the byte stream at each "\n" (keeping the rest for the next message),
// parses every message and queues its application to the frame thread through the dispatcher, in
// arrival order. The link ends (logged, never reconnected) when the server closes it, a read fails,
// a message cannot be parsed, or a message grows beyond `server.maxMessageBytes` (64 MiB).
//
// Put it after the dispatcher (MainThread) and after ClientSocketHandler in the scene.
#include "platform/registry.hpp"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace gv {

class TcpClient;
struct ServerMessage;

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

    /// Encodes the text as ASCII (other characters become "?") and writes it in one write; dropped
    /// without notice when there is no connection; a failed write is logged ("Socket exception: ").
    void sendMessage(const std::string& clientMessage);

    /// Starts the receive thread (at the first frame).
    void connectToTcpServer();

    SocketConnection() = default;
    ~SocketConnection() override;
    void start() override;
    void onDestroy() override;
    static void describe(Fields<SocketConnection>& f);

    /// The receive loop; runs on the receive thread. `deliver` gets each parsed message (it is
    /// called on the receive thread and must only hand the message on).
    static void ListenForData(const std::shared_ptr<Link>& link);

    /// ASCII encoding of outgoing text: each non-ASCII character (a UTF-8 sequence) becomes "?".
    static std::string toAscii(const std::string& text);
    /// ASCII decoding of received bytes: each byte above 127 becomes "?".
    static std::string fromAscii(const char* bytes, std::size_t n);

private:
    std::shared_ptr<Link> link_;
    std::thread clientReceiveThread;
};

} // namespace gv
