#pragma once
// A loopback-friendly TCP listener and its accepted peers (reference server, test servers).
// Errors throw GameError with the system's error text.
#include <cstddef>
#include <memory>
#include <string>

namespace gv {

/// One accepted connection. send() and receive() may run on different threads.
class TcpPeer {
public:
    explicit TcpPeer(int fd) : fd_(fd) {}
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;
    bool open() const;
    void send(const std::string& bytes);
    /// Blocks up to `timeoutSeconds` (< 0: no limit); returns 0 when the peer closed the link and
    /// throws GameError on a timeout or a failed read.
    std::size_t receive(char* buffer, std::size_t capacity, double timeoutSeconds = -1);
    /// Whether bytes (or the end of the stream) can be read within `timeoutSeconds`.
    bool readable(double timeoutSeconds) const;
    /// Shuts the link down (a receive in another thread returns); the descriptor is released
    /// when the peer is destroyed.
    void close();

private:
    int fd_;
    int retiredFd_ = -1; // shut down by close(), released by the destructor
};

class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    /// Listens on `address`:`port` (port 0: a free port chosen by the system), holding up to
    /// `backlog` connections that are not yet accepted.
    void listen(const std::string& address, int port, int backlog = 16);
    /// The port listened on.
    int port() const { return port_; }
    /// Waits up to `timeoutSeconds` (< 0: no limit) for a connection; null on timeout.
    std::unique_ptr<TcpPeer> accept(double timeoutSeconds = -1);
    void close();

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace gv
