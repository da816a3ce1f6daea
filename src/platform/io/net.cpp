// TCP client over POSIX sockets. The descriptor is read and replaced through atomic accesses so
// that close() on one thread and a blocked receive() on another do not race.
#include "platform/io/net.hpp"

#include "platform/backend/socket_io.hpp"
#include "platform/core/game_error.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace gv {
namespace {

using socket_io::errnoText;
using socket_io::loadFd;

// Descriptors of closed clients. close() may run while another thread is inside a receive on the
// same descriptor: it only shuts the link down (which wakes that receive) and parks the descriptor
// here; the client's destructor, when no thread can use it any more, releases it. So a descriptor
// number is never reused under a receive still in progress. A connect under way is registered too,
// so that close() from another thread can abort it.
struct Registry {
    std::mutex mutex;
    std::multimap<const TcpClient*, int> retired;
    struct Connecting {
        int fd;
        bool cancelled;
    };
    std::map<const TcpClient*, Connecting> connecting;
};
Registry& registry() {
    static Registry r;
    return r;
}

// Connects one address without blocking longer than the deadline; returns the socket or -1 with
// `err` set. Throws GameError when close() aborted the connect.
int connectOne(const TcpClient* owner, const addrinfo* ai, std::chrono::steady_clock::time_point deadline, int& err) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    auto& reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        if (auto it = reg.connecting.find(owner); it != reg.connecting.end() && it->second.cancelled) {
            ::close(fd);
            throw GameError("connection closed");
        }
        reg.connecting[owner] = {fd, false};
    }
    // On failure the registration goes; on success connect() ends it together with publishing.
    struct Unregister {
        const TcpClient* owner;
        bool keep = false;
        ~Unregister() {
            if (keep) return;
            auto& reg = registry();
            std::lock_guard lock(reg.mutex);
            reg.connecting.erase(owner);
        }
    } unregister{owner};
    auto cancelled = [&] {
        std::lock_guard lock(reg.mutex);
        auto it = reg.connecting.find(owner);
        return it != reg.connecting.end() && it->second.cancelled;
    };
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc != 0 && errno != EINPROGRESS) {
        err = errno;
        ::close(fd);
        return -1;
    }
    if (rc != 0) {
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                err = ETIMEDOUT;
                ::close(fd);
                return -1;
            }
            pollfd p{fd, POLLOUT, 0};
            int n = ::poll(&p, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                err = errno;
                ::close(fd);
                return -1;
            }
            if (n == 0) continue;
            if (cancelled()) {
                ::close(fd);
                throw GameError("connection closed");
            }
            int soErr = 0;
            socklen_t len = sizeof soErr;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
            if (soErr != 0) {
                err = soErr;
                ::close(fd);
                return -1;
            }
            break;
        }
    }
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    unregister.keep = true;
    return fd;
}

std::mutex& sendMutex() {
    static std::mutex m;
    return m;
}

} // namespace

TcpClient::~TcpClient() {
    close();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto [from, to] = r.retired.equal_range(this);
    for (auto it = from; it != to; ++it) ::close(it->second);
    r.retired.erase(from, to);
}

void TcpClient::connect(const std::string& host, int port, double timeoutSeconds) {
    if (connected()) throw GameError("already connected");
    if (host.empty()) throw GameError("no server host address");
    if (port <= 0 || port > 65535) throw GameError("invalid port " + std::to_string(port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0)
        throw GameError("cannot resolve " + host + ": " + ::gai_strerror(rc));
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000));
    int err = ECONNREFUSED;
    int fd = -1;
    try {
        for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) fd = connectOne(this, ai, deadline, err);
    } catch (...) {
        ::freeaddrinfo(list);
        throw;
    }
    ::freeaddrinfo(list);
    if (fd < 0) throw GameError("cannot connect to " + host + ":" + service + ": " + errnoText(err));
    // Publish the connection unless close() came first (checked under the registry's lock).
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.connecting.find(this);
    const bool cancelled = it != r.connecting.end() && it->second.cancelled;
    if (it != r.connecting.end()) r.connecting.erase(it);
    if (cancelled) {
        ::close(fd);
        throw GameError("connection closed");
    }
    std::atomic_ref<int>(fd_).store(fd, std::memory_order_release);
}

void TcpClient::send(const std::string& bytes) {
    std::lock_guard lock(sendMutex());
    socket_io::sendAll(loadFd(fd_), bytes);
}

std::size_t TcpClient::receive(char* buffer, std::size_t capacity) {
    for (;;) {
        int fd = loadFd(fd_);
        if (fd < 0) throw GameError("connection closed");
        ssize_t n = ::recv(fd, buffer, capacity, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw GameError(errnoText(errno));
        return static_cast<std::size_t>(n);
    }
}

bool TcpClient::receiveNow(char* buffer, std::size_t capacity, std::size_t& n) {
    for (;;) {
        const int fd = loadFd(fd_);
        if (fd < 0) throw GameError("connection closed");
        const ssize_t k = ::recv(fd, buffer, capacity, MSG_DONTWAIT);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (k < 0) throw GameError(errnoText(errno));
        n = static_cast<std::size_t>(k);
        return true;
    }
}

bool TcpClient::waitReadable(double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::microseconds(static_cast<long long>(timeoutSeconds * 1e6));
    for (;;) {
        const int fd = loadFd(fd_);
        if (fd < 0) return true; // closed: the next receive says so
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw GameError(errnoText(errno));
        if (n > 0) return true;
        if (left.count() <= 0) return false;
    }
}

void TcpClient::close() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // A connect under way in another thread: shutting its socket down wakes it; it then fails.
    if (auto it = r.connecting.find(this); it != r.connecting.end() && !it->second.cancelled) {
        it->second.cancelled = true;
        ::shutdown(it->second.fd, SHUT_RDWR);
    }
    int fd = std::atomic_ref<int>(fd_).exchange(-1, std::memory_order_acq_rel);
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR); // wakes a receive blocked in another thread
    r.retired.emplace(this, fd);
}

} // namespace gv
