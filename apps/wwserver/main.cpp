// wwserver: a small reference game server for the world map, for loopback demos and tests.
// It serves each player a deck of cards, asks new players for a side, keeps the map's units and
// HQs, answers deploy and move requests, walks the units, captures HQs, and pushes a
// "WorldWarData" update every tick.
//
//   wwserver --map .../DUVO/test4.tmx [--address 127.0.0.1] [--port 4445] [--tick 0.5]
//
// With --port 0 a free port is chosen; the first line on standard output is "listening on PORT".
#include "../common/cli.hpp"
#include "common/net_listener.hpp"
#include "platform/core/text.hpp"
#include "world.hpp"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Set by the signal handlers and polled between short waits by the serving loop and the clients'
// readers, so no thread has to be interrupted to stop the server.
std::atomic<bool> gStop{false};

// One connection, shared by its own reader thread, the serving loop and whichever thread is
// broadcasting. The shared_ptr copies they hold keep it alive even after it has left the list.
struct Client {
    int id;
    std::unique_ptr<gv::TcpPeer> peer;
    std::mutex sendMutex;
    std::thread reader;
    std::atomic<bool> done{false};
    // Called from several threads: the client's own reader sends replies, while other readers and
    // the serving loop send broadcasts. The lock keeps the bytes of one message from landing
    // inside another.
    void send(const std::string& bytes) {
        std::lock_guard lock(sendMutex);
        try {
            peer->send(bytes);
        } catch (const std::exception&) {
            // A failed send only marks the client, so one dead connection does not cut short a
            // broadcast to the others. The reader sees the mark on its next round and ends.
            done = true;
        }
    }
};

// One thread accepts, ticks and reaps, and each client has a reader thread of its own. Requests
// and ticks change the same world, so both take worldMutex_, and they send their messages only
// after releasing it: a slow connection does not hold up the world.
class Server {
public:
    Server(wwserver::World world, bool verbose) : world_(std::move(world)), verbose_(verbose) {}

    void serve(gv::TcpListener& listener, double tickSeconds, double maxSeconds) {
        const auto started = std::chrono::steady_clock::now();
        auto nextTick = started;
        int nextId = 1;
        while (!gStop) {
            if (maxSeconds > 0 && std::chrono::steady_clock::now() - started > std::chrono::duration<double>(maxSeconds)) break;
            // The short wait brings the loop round for the tick, the time limit and gStop even
            // when nobody connects.
            if (auto peer = listener.accept(0.02)) {
                auto c = std::make_shared<Client>();
                c->id = nextId++;
                c->peer = std::move(peer);
                say("client " + std::to_string(c->id) + " connected");
                // The lambda copies the shared_ptr, so the Client lives at least as long as the
                // thread reading from it.
                c->reader = std::thread([this, c] { read(*c); });
                std::lock_guard lock(clientsMutex_);
                clients_.push_back(c);
            }
            if (std::chrono::steady_clock::now() >= nextTick) {
                // Counted on from the planned time, not from now, so delays do not add up. With a
                // tick of 0.5 s and a loop held up until 1.2 s, the ticks planned for 0.5 and 1.0
                // run in two rounds in a row and the next is due at 1.5.
                nextTick += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(tickSeconds));
                std::vector<std::string> msgs;
                {
                    std::lock_guard lock(worldMutex_);
                    msgs = world_.tick();
                }
                for (const auto& m : msgs) broadcast(m);
            }
            reap(false);
        }
        reap(true);
    }

private:
    void say(const std::string& s) {
        if (verbose_) {
            std::lock_guard lock(outMutex_);
            std::cout << s << std::endl;
        }
    }

    // Body of a client's reader thread. Bytes collect in `pending` until they hold a whole
    // request, so one that arrives in pieces waits for its rest, and several that arrive together
    // are answered in order.
    void read(Client& c) {
        std::string pending;
        char buf[4096];
        while (!gStop && !c.done) {
            std::size_t n = 0;
            try {
                if (!c.peer->readable(0.05)) continue;
                n = c.peer->receive(buf, sizeof buf);
            } catch (const std::exception&) {
                // A receive error is treated like a closed connection: both end the loop with n at
                // 0.
                n = 0;
            }
            if (n == 0) break;
            pending.append(buf, n);
            // "GetMap<>" comes without a line end: take it as a request of its own.
            for (;;) {
                std::string line;
                if (gv::startsWith(pending, "GetMap<>")) {
                    line = "GetMap<>";
                    pending.erase(0, line.size());
                } else {
                    const std::size_t end = pending.find('\n');
                    if (end == std::string::npos) break;
                    line = pending.substr(0, end);
                    pending.erase(0, end + 1);
                }
                // This also swallows the line end of a client that does send one after "GetMap<>".
                if (line.empty()) continue;
                say("client " + std::to_string(c.id) + ": " + line);
                // Declared outside the try: when handle() throws, it stays empty and nothing is
                // sent, but the client stays connected.
                wwserver::Outgoing out;
                try {
                    std::lock_guard lock(worldMutex_);
                    out = world_.handle(c.id, line);
                } catch (const std::exception& e) {
                    say("client " + std::to_string(c.id) + ": bad request (" + e.what() + ")");
                }
                for (const auto& m : out.reply) c.send(m);
                for (const auto& m : out.broadcast) broadcast(m);
            }
            // Checked after the whole requests have been taken out, so only an unfinished one
            // counts towards the limit of 1048576 bytes.
            if (pending.size() > (1u << 20)) break; // a request without end: drop the client
        }
        c.done = true;
        say("client " + std::to_string(c.id) + " left");
    }

    // Copies the list under the lock and sends after releasing it, so a slow send does not block
    // accepting. The copied pointers keep a client valid if it is reaped meanwhile.
    void broadcast(const std::string& m) {
        std::vector<std::shared_ptr<Client>> all;
        {
            std::lock_guard lock(clientsMutex_);
            all.assign(clients_.begin(), clients_.end());
        }
        for (auto& c : all)
            if (!c->done) c->send(m);
    }

    void reap(bool all) {
        std::lock_guard lock(clientsMutex_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (all || (*it)->done) {
                (*it)->done = true;
                (*it)->peer->close();
                if ((*it)->reader.joinable()) (*it)->reader.join();
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }

    wwserver::World world_;
    bool verbose_;
    std::mutex worldMutex_, clientsMutex_, outMutex_;
    std::list<std::shared_ptr<Client>> clients_;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Reference game server for the world map"};
    std::string address = "127.0.0.1";
    int port = 4445;
    std::string mapPath;
    double tick = 0.5;
    double updateSpeed = 0.015;
    double maxSeconds = 0;
    unsigned seed = 1;
    bool quiet = false;
    gv::cli::useHelpFormatter(app);
    gv::cli::addVersion(app, "wwserver");
    app.add_option("--address", address, "address to listen on")->option_text("ADDRESS");
    app.add_option("--port", port, "port to listen on (0: a free one)")->check(gv::cli::wholeIn(0, 65535))->option_text("PORT");
    app.add_option("--map", mapPath, "TMX map whose city cells are the HQs (the client's map; without it there are no HQs)")
        ->option_text("FILE");
    app.add_option("--tick", tick, "seconds between pushed updates")->check(gv::cli::decimalFrom(0, false))->option_text("SECONDS");
    app.add_option("--update-speed", updateSpeed, "UpdateSpeed sent to clients (seconds)")
        ->check(gv::cli::decimalFrom(0, false))
        ->option_text("SECONDS");
    app.add_option("--seconds", maxSeconds, "stop after this many seconds (0: run until stopped)")
        ->check(gv::cli::decimalFrom(0, true))
        ->option_text("SECONDS");
    app.add_option("--seed", seed, "random seed for the server's attacks")->check(gv::cli::wholeIn(0, 4294967295.0))->option_text("N");
    app.add_flag("--quiet", quiet, "do not print requests");
    if (const auto code = gv::cli::parse(app, "wwserver", argc, argv)) return *code;

    std::vector<wwserver::HQState> hqs;
    // The map size used without --map; readMapHQs overwrites it with the file's. The world clamps
    // the targets of moves to it.
    int width = 48, height = 32;
    if (mapPath.empty()) {
        std::cerr << "wwserver: warning: no --map given: the map has no HQs, so there is no garrison, nothing to "
                     "capture and no HQ to deploy on (give the client's map, e.g. --map "
                     "build/gen/resources/DUVO/test4.tmx)"
                  << std::endl;
    } else {
        try {
            hqs = wwserver::readMapHQs(mapPath, width, height);
        } catch (const std::exception& e) {
            std::cerr << "wwserver: " << e.what() << std::endl;
            return 2;
        }
    }
    wwserver::World world(std::move(hqs), width, height, seed);
    // Only passed on to clients in "WorldWarData"; the server's own pace comes from --tick.
    world.updateSpeed = static_cast<float>(updateSpeed);

    gv::TcpListener listener;
    try {
        listener.listen(address, port);
    } catch (const std::exception& e) {
        std::cerr << "wwserver: " << e.what() << std::endl;
        return 2;
    }
    std::signal(SIGINT, [](int) { gStop = true; });
    std::signal(SIGTERM, [](int) { gStop = true; });
    // Without this, writing to a connection the client has closed would end the whole process;
    // ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Printed after listen(), when the real port is known even for --port 0, and before the Server
    // can print any request. std::endl flushes, so a program reading through a pipe gets the line
    // at once.
    std::cout << "listening on " << listener.port() << std::endl;
    Server server(std::move(world), !quiet);
    server.serve(listener, tick, maxSeconds);
    return 0;
}
