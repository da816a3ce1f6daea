#pragma once
// A scripted game server for tests: listens on a free loopback port, accepts one client (or, made
// with Reconnects::Accepted, one client after another), records every byte it receives, answers
// requests by their beginning with scripted replies and sends pushes on demand. It can drop its
// client and refuse connections for a while, as a server that goes away and comes back does. All
// waits are bounded.
#include "common/net_listener.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/net.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gv::test {

class ScriptedServer {
public:
    enum class Reconnects { Refused, Accepted };
    explicit ScriptedServer(Reconnects reconnects = Reconnects::Refused) : reaccept_(reconnects == Reconnects::Accepted) {
        listener_.listen("127.0.0.1", 0);
        port_ = listener_.port();
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedServer() {
        stop_ = true;
        thread_.join();
        if (holder_ >= 0) ::close(holder_);
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return port_; }

    /// Each request (line) that begins with `prefix` is answered with `reply` (sent as is).
    void onRequest(std::string prefix, std::string reply) {
        std::lock_guard lock(mutex_);
        rules_.emplace_back(std::move(prefix), std::move(reply));
    }
    /// Sends bytes to the client as soon as it is connected.
    void push(std::string bytes) {
        std::lock_guard lock(mutex_);
        outbox_.push_back(std::move(bytes));
    }
    /// Closes the client's connection (after sending what is queued).
    void closeClient() { closeRequested_ = true; }
    /// Stops listening: connects are refused until accept() (a server made with
    /// Reconnects::Accepted only). The port stays bound meanwhile (by a socket that does not
    /// listen), so that no other server takes it. Pushes still queued go to the next client.
    void refuse() {
        std::lock_guard lock(listenMutex_);
        if (!listening_) return;
        listener_.close();
        holder_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(holder_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port_));
        if (::bind(holder_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw GameError("cannot hold the port");
        listening_ = false;
    }
    /// Listens again on the same port.
    void accept() {
        std::lock_guard lock(listenMutex_);
        if (listening_) return;
        ::close(holder_);
        holder_ = -1;
        listener_.listen("127.0.0.1", port_);
        listening_ = true;
    }
    /// Connections accepted so far.
    int connections() const { return connections_; }

    /// Every byte received so far.
    std::string received() const {
        std::lock_guard lock(mutex_);
        return raw_;
    }
    /// Complete requests (lines without their line end) received so far.
    std::vector<std::string> requests() const {
        auto lines = split(received(), '\n');
        lines.pop_back(); // the text after the last line end is not a complete request
        return lines;
    }
    bool connected() const { return connected_; }
    bool clientClosed() const { return clientClosed_; }

    template <class Pred>
    /// The bound only ends a test that would otherwise hang; a loaded or sanitized run is slow.
    static bool waitFor(Pred pred, double seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool waitForRequest(const std::string& line, double seconds = 60) const {
        return waitFor([&] {
            for (const auto& r : requests())
                if (r == line) return true;
            return false;
        }, seconds);
    }

private:
    void run() {
        do {
            std::unique_ptr<TcpPeer> peer;
            while (!stop_ && !peer) {
                bool listening;
                {
                    std::lock_guard lock(listenMutex_);
                    listening = listening_;
                    if (listening) peer = listener_.accept(0.02);
                }
                if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (!peer) return;
            ++connections_;
            connected_ = true;
            serve(*peer);
            connected_ = false;
        } while (reaccept_ && !stop_);
    }

    void serve(TcpPeer& peer) {
        std::string pendingLine;
        char buf[4096];
        while (!stop_) {
            std::vector<std::string> out;
            {
                std::lock_guard lock(mutex_);
                out.assign(outbox_.begin(), outbox_.end());
                outbox_.clear();
            }
            try {
                for (auto& o : out) peer.send(o);
            } catch (const std::exception&) {
                clientClosed_ = true;
                return;
            }
            if (closeRequested_) {
                peer.close();
                closeRequested_ = false;
                return;
            }
            if (!peer.readable(0.01)) continue;
            std::size_t n = 0;
            try {
                n = peer.receive(buf, sizeof buf);
            } catch (const std::exception&) {
                n = 0;
            }
            if (n == 0) {
                clientClosed_ = true;
                return;
            }
            const std::string text(buf, n);
            std::vector<std::string> replies;
            {
                std::lock_guard lock(mutex_);
                raw_ += text;
                pendingLine += text;
                std::size_t end;
                while ((end = pendingLine.find('\n')) != std::string::npos) {
                    const std::string line = pendingLine.substr(0, end);
                    pendingLine.erase(0, end + 1);
                    for (auto& [prefix, reply] : rules_)
                        if (startsWith(line, prefix)) replies.push_back(reply);
                }
                outbox_.insert(outbox_.end(), replies.begin(), replies.end());
            }
        }
    }

    const bool reaccept_;
    std::mutex listenMutex_; // guards listener_ and listening_
    TcpListener listener_;
    int port_ = 0;
    bool listening_ = true;
    int holder_ = -1; // holds the port while connects are refused
    std::thread thread_;
    std::atomic<bool> stop_{false}, connected_{false}, clientClosed_{false}, closeRequested_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string raw_;
    std::vector<std::pair<std::string, std::string>> rules_;
    std::deque<std::string> outbox_;
};

/// A loopback listener that accepts nobody and whose queue of waiting connections is full, so
/// that a further connect to it waits until its own timeout. filled() tells whether the queue
/// could be filled (a system may accept more than the backlog asked for).
class FullListener {
public:
    FullListener() {
        listener_.listen("127.0.0.1", 0, 1);
        for (int i = 0; i < 16 && !filled_; ++i) {
            auto c = std::make_unique<TcpClient>();
            try {
                c->connect("127.0.0.1", listener_.port(), 0.3);
                fillers_.push_back(std::move(c));
            } catch (const GameError&) {
                filled_ = true; // connects now wait for the queue
            }
        }
    }
    int port() const { return listener_.port(); }
    bool filled() const { return filled_; }

private:
    TcpListener listener_;
    std::vector<std::unique_ptr<TcpClient>> fillers_;
    bool filled_ = false;
};

} // namespace gv::test
