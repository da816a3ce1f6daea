#pragma once
// Socket helpers shared by the TCP client (io/net.cpp) and the programs' listener
// (apps/common/net_listener.cpp). Not for the game layers: they reach the network through io/net.hpp.
#include "platform/core/game_error.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>

namespace gv::socket_io {

inline std::string errnoText(int err) { return std::strerror(err); }

/// Reads a descriptor that another thread may replace.
inline int loadFd(const int& fd) { return std::atomic_ref<int>(const_cast<int&>(fd)).load(std::memory_order_acquire); }

/// Sends every byte, retrying interrupted and partial sends. Throws GameError on failure.
inline void sendAll(int fd, const std::string& bytes) {
    if (fd < 0) throw GameError("not connected");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw GameError(errnoText(errno));
        done += static_cast<std::size_t>(n);
    }
}

} // namespace gv::socket_io
