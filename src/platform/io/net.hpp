#pragma once
// A blocking TCP client for a background receive thread. Errors throw GameError with the
// system's error text.
#include <cstddef>
#include <string>

namespace gv {

class TcpClient {
public:
    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    /// Connects (resolving `host`), failing after `timeoutSeconds`.
    void connect(const std::string& host, int port, double timeoutSeconds = 10);
    bool connected() const { return fd_ >= 0; }
    /// Sends every byte (thread-safe against a concurrent receive).
    void send(const std::string& bytes);
    /// Blocks until some bytes arrive; returns 0 when the peer closed the link.
    std::size_t receive(char* buffer, std::size_t capacity);
    /// Takes what has arrived without waiting: false when nothing has (else `n` is set as by
    /// receive(), 0 when the peer closed the link).
    bool receiveNow(char* buffer, std::size_t capacity, std::size_t& n);
    /// Waits up to `timeoutSeconds` until a receive would not block (bytes, the peer's close, or
    /// close() from another thread); false on timeout.
    bool waitReadable(double timeoutSeconds);
    /// Closes the link; a receive blocked in another thread returns.
    void close();

private:
    int fd_ = -1;
};

} // namespace gv
