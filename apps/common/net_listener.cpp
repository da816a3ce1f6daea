// TCP listener and accepted peers over POSIX sockets.
#include "common/net_listener.hpp"

#include "platform/backend/socket_io.hpp"
#include "platform/core/game_error.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace gv {
namespace {

using socket_io::errnoText;
using socket_io::loadFd;

// A negative timeout becomes -1, which poll() takes as no limit. Other values are cut to whole
// milliseconds: 0.25 gives 250, and 0.0004 gives 0, a look without waiting. A hang-up or socket
// error also counts as readable, so the read that follows finds out which it was.
bool waitReadable(int fd, double timeoutSeconds) {
    pollfd p{fd, POLLIN, 0};
    int ms = timeoutSeconds < 0 ? -1 : static_cast<int>(timeoutSeconds * 1000);
    for (;;) {
        int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw GameError(errnoText(errno));
        return n > 0;
    }
}

} // namespace

// close() only moves the descriptor to retiredFd_, so the release happens here, once, whether or
// not the owner had already called close().
TcpPeer::~TcpPeer() {
    close();
    if (retiredFd_ >= 0) ::close(retiredFd_);
}

bool TcpPeer::open() const { return loadFd(fd_) >= 0; }

void TcpPeer::send(const std::string& bytes) {
    socket_io::sendAll(loadFd(fd_), bytes);
}

bool TcpPeer::readable(double timeoutSeconds) const {
    int fd = loadFd(fd_);
    // A closed peer counts as readable so that the caller goes on to receive(), which reports the
    // closed connection, instead of waiting for bytes that cannot come.
    if (fd < 0) return true;
    return waitReadable(fd, timeoutSeconds);
}

std::size_t TcpPeer::receive(char* buffer, std::size_t capacity, double timeoutSeconds) {
    int fd = loadFd(fd_);
    if (fd < 0) throw GameError("connection closed");
    // With a negative timeout poll() is skipped and recv() itself does the blocking.
    if (timeoutSeconds >= 0 && !waitReadable(fd, timeoutSeconds)) throw GameError("receive timed out");
    for (;;) {
        ssize_t n = ::recv(fd, buffer, capacity, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw GameError(errnoText(errno));
        return static_cast<std::size_t>(n);
    }
}

void TcpPeer::close() {
    // The exchange hands the descriptor to one caller only; a later or simultaneous close() gets
    // -1 and returns.
    int fd = std::atomic_ref<int>(fd_).exchange(-1, std::memory_order_acq_rel);
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    // The descriptor stays allocated until the destructor: if it were closed here, the system
    // could give its number to a new connection while another thread is still about to read from
    // the old one.
    if (std::atomic_ref<int>(retiredFd_).exchange(fd) >= 0) {} // one close per peer: never two
}

TcpListener::~TcpListener() { close(); }

void TcpListener::listen(const std::string& address, int port, int backlog) {
    if (fd_ >= 0) throw GameError("already listening");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &list); rc != 0)
        throw GameError("invalid listen address " + address + ": " + ::gai_strerror(rc));
    int fd = ::socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
    if (fd < 0) {
        // errno is saved first because the cleanup calls may overwrite it.
        int err = errno;
        ::freeaddrinfo(list);
        throw GameError(errnoText(err));
    }
    // Lets a restarted server bind its port while connections of the previous run are still in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, list->ai_addr, list->ai_addrlen) != 0 || ::listen(fd, backlog) != 0) {
        int err = errno;
        ::close(fd);
        ::freeaddrinfo(list);
        throw GameError("cannot listen on " + address + ":" + service + ": " + errnoText(err));
    }
    ::freeaddrinfo(list);
    // For port 0 the system picks the port, so the real number is read back from the bound socket,
    // out of the field that fits its address family.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    port_ = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    // Stored last, so accept() finds a descriptor only once it is bound and listening; a failed
    // listen() leaves fd_ at -1 and can be tried again.
    std::atomic_ref<int>(fd_).store(fd, std::memory_order_release);
}

std::unique_ptr<TcpPeer> TcpListener::accept(double timeoutSeconds) {
    int fd = loadFd(fd_);
    if (fd < 0) throw GameError("not listening");
    if (!waitReadable(fd, timeoutSeconds)) return nullptr;
    for (;;) {
        int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0 && errno == EINTR) continue;
        if (c < 0) throw GameError(errnoText(errno));
        // Small messages go out at once instead of being held back to be joined with later ones.
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return std::make_unique<TcpPeer>(c);
    }
}

// Unlike a peer, the listener releases its descriptor at once. fd_ is -1 afterwards, so the
// destructor's call does nothing and listen() may be called again; port_ keeps its last value.
void TcpListener::close() {
    int fd = std::atomic_ref<int>(fd_).exchange(-1, std::memory_order_acq_rel);
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

} // namespace gv
