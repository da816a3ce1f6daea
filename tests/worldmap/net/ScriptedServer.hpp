#pragma once
// A scripted game server for tests: listens on a free loopback port, accepts one client, records
// every byte it receives, answers requests by their beginning with scripted replies and sends
// pushes on demand. All waits are bounded.
#include "common/net_listener.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/net.hpp"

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
    ScriptedServer() {
        listener_.listen("127.0.0.1", 0);
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedServer() {
        stop_ = true;
        thread_.join();
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return listener_.port(); }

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
        std::unique_ptr<TcpPeer> peer;
        while (!stop_ && !peer) peer = listener_.accept(0.02);
        if (!peer) return;
        connected_ = true;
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
                for (auto& o : out) peer->send(o);
            } catch (const std::exception&) {
                clientClosed_ = true;
                return;
            }
            if (closeRequested_) {
                peer->close();
                return;
            }
            if (!peer->readable(0.01)) continue;
            std::size_t n = 0;
            try {
                n = peer->receive(buf, sizeof buf);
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

    TcpListener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, connected_{false}, clientClosed_{false}, closeRequested_{false};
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
