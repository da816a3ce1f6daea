// Server messages: how fast the world map's link takes small messages off a loopback socket and
// applies them, against the plain C reader (bench/peers/plain_reader.c) on the same stream.
//
// BM_ServerMessagesApplied/N/P: a loopback server writes N messages
// "WorldWarData<unit{8_I_4_4_4:}>" as fast as the link takes them; the receive thread frames,
// parses and hands them over, and the frame thread runs frames until unit 8 has taken the last
// cell. `messagesPerSecond` is N over that time. P = 0: frames back to back (no frame budget, one
// dispatcher pass per frame; 50 us apart when nothing is queued). P = 1: as in a game at 60
// frames a second, with the default `dispatcher.frameBudget`: a frame every 1/60 s of wall time
// (the thread sleeps for the rest of the frame, where a game would draw), one dispatcher pass per
// frame.
// BM_ParseSmallMessage and BM_FrameSmallMessages measure the parse and the framing alone.
#include "common/net_listener.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/model/Server.hpp"
#include "worldmap/units/ServerAction.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"
#include "worldmap/net/LineFramer.hpp"
#include "worldmap/net/MainThread.hpp"
#include "worldmap/net/ServerMessage.hpp"
#include "worldmap/net/SocketConnection.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace gv;

namespace {

std::string messages(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += "WorldWarData<unit{8_" + std::to_string(i) + "_4_4_4:}>\n";
    return s;
}

void BM_ServerMessagesApplied(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool paced = state.range(1) != 0;
    constexpr double kFrame = 1.0 / 60;
    if (!std::getenv("GV_BENCH_LOG")) Log::setStderr(false);
    for (auto _ : state) {
        TcpListener listener;
        listener.listen("127.0.0.1", 0);
        std::atomic<bool> go{false};
        std::vector<std::string> blocks; // the whole stream is written before the clock starts
        for (int i = 1; i <= n; i += 2000) blocks.push_back(messages(i, std::min(n, i + 1999)));
        std::thread sender([&] {
            auto peer = listener.accept(10);
            if (!peer) return;
            while (!go) std::this_thread::yield();
            for (const auto& block : blocks) peer->send(block);
            // Open until the client has gone. What the client sends (its first request) is read
            // and dropped: a socket closed with unread bytes resets the link, and the reset
            // throws away messages the client has not read yet.
            char sink[256];
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            try {
                while (std::chrono::steady_clock::now() < until)
                    if (peer->readable(1) && peer->receive(sink, sizeof sink) == 0) break;
            } catch (const std::exception&) {
                // the client reset the link: it has gone
            }
        });
        Settings s = Settings::defaults();
        s.set("server.host", "127.0.0.1");
        s.set("server.port", std::to_string(listener.port()));
        if (!paced) s.set("dispatcher.frameBudget", "0");
        auto owned = std::make_unique<Engine>(s);
        Engine& engine = *owned;
        engine.host().setSink([](const std::string&, const std::string&, const std::string&) {}); // "getPlayerID"
        Server* server = nullptr;
        SocketConnection* link = nullptr;
        engine.setSceneList({{"link", [&](Scene& sc) {
                                  sc.createObject("Dispatcher").addComponent<MainThread>();
                                  server = &sc.createObject("Server").addComponent<Server>();
                                  sc.createObject("ServerAction").addComponent<ServerAction>();
                                  auto& h = sc.createObject("ClientSocketHandler").addComponent<ClientSocketHandler>();
                                  link = &sc.createObject("SocketConnection").addComponent<SocketConnection>();
                                  h.player = &sc.createObject("Player").addComponent<Player>();
                              }}});
        engine.clock().setFixedFrameDuration(paced ? kFrame : MainThread::kInterval);
        engine.loadScene(0);
        engine.frame();
        auto unit = std::make_shared<Unit>();
        unit->card_id = 8;
        server->allUnitsInServer.push_back(unit);
        for (int i = 0; i < 100000 && !link->isConnected(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(100));
        const auto start = std::chrono::steady_clock::now();
        go = true;
        const auto deadline = start + std::chrono::seconds(60);
        long frames = 0;
        bool ended = false; // the link ended and everything it handed over has been applied
        while (-unit->currentYPos != n && !ended && std::chrono::steady_clock::now() < deadline) {
            ended = link->hasEnded() && MainThread::pendingCount() == 0;
            engine.frame();
            ++frames;
            if (paced)
                std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(kFrame * static_cast<double>(frames))));
            // With nothing queued the frame thread waits a little, as a game's does between
            // frames, instead of taking a core from the receive thread.
            else if (MainThread::pendingCount() == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        state.counters["frames"] = static_cast<double>(frames);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (-unit->currentYPos != n) {
            const std::string why = "not every message arrived: the last applied was " +
                                    std::to_string(-unit->currentYPos) + " of " + std::to_string(n) +
                                    (ended ? "; the link ended (GV_BENCH_LOG=1 shows why)" : "; timed out");
            state.SkipWithError(why.c_str());
        }
        state.SetIterationTime(seconds);
        state.counters["messagesPerSecond"] = n / seconds;
        owned.reset(); // ends the link, so the sender stops waiting
        sender.join();
    }
    Log::setStderr(true);
}
// Second argument 1: at 60 frames a second with the default frame budget.
BENCHMARK(BM_ServerMessagesApplied)->ArgsProduct({{1000, 100000, 300000, 1000000, 3000000}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ParseSmallMessage(benchmark::State& state) {
    const std::string msg = "WorldWarData<unit{8_123_4_4_4:}>";
    for (auto _ : state) benchmark::DoNotOptimize(parseServerMessage(msg));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseSmallMessage);

// The short way the link reads unit positions alone (into a batch's records).
void BM_ParseUnitPositions(benchmark::State& state) {
    std::vector<std::string> msgs;
    for (int i = 0; i < 64; ++i) msgs.push_back("WorldWarData<unit{8_" + std::to_string(100000 + i * 7919) + "_4_4_4:}>");
    std::vector<WorldWarData::UnitCell> cells;
    cells.reserve(64);
    std::size_t i = 0;
    for (auto _ : state) {
        if (cells.size() == 64) cells.clear();
        benchmark::DoNotOptimize(parseUnitPositionsOnly(msgs[i++ % 64], 100000, cells));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseUnitPositions);

void BM_ParseSmallMessageReused(benchmark::State& state) {
    const std::string msg = "WorldWarData<unit{8_123_4_4_4:}>";
    ServerMessage m;
    const MessageLimits limits;
    for (auto _ : state) {
        parseServerMessage(msg, limits, m);
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseSmallMessageReused);

// Parse and apply on one thread, no socket: the work per small message that the two threads of
// the link share, for unit records, moves and side messages.
void BM_MessageApply(benchmark::State& state) {
    Log::setStderr(false);
    Settings s = Settings::defaults();
    s.set("dispatcher.frameBudget", "0");
    Engine engine(s);
    engine.host().setSink([](const std::string&, const std::string&, const std::string&) {});
    Server* server = nullptr;
    ServerAction* world = nullptr;
    engine.setSceneList({{"apply", [&](Scene& sc) {
                              sc.createObject("Dispatcher").addComponent<MainThread>();
                              server = &sc.createObject("Server").addComponent<Server>();
                              sc.createObject("Player").addComponent<Player>();
                              world = &sc.createObject("ServerAction").addComponent<ServerAction>();
                              sc.createObject("ClientSocketHandler").addComponent<ClientSocketHandler>();
                          }}});
    engine.loadScene(0);
    engine.frame();
    for (int id = 1; id <= 100; ++id) {
        auto u = std::make_shared<Unit>();
        u->card_id = id;
        server->allUnitsInServer.push_back(u);
    }
    const std::string kinds[] = {"WorldWarData<unit{8_123_4_4_4:}>", "MoveUnit<999|4,4:5,4:>", "selectAxis<>",
                                 "WorldWarData<HQ{1_1^2:}|UpdateSpeed{0.015}>"};
    ServerMessage m;
    const MessageLimits limits;
    std::size_t i = 0;
    for (auto _ : state) {
        parseServerMessage(kinds[i++ % 4], limits, m);
        world->apply(m);
        if (i % 1024 == 0) {
            state.PauseTiming();
            MainThread::clear(); // the side messages' panel events
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    Log::setStderr(true);
}
BENCHMARK(BM_MessageApply);

void BM_FrameSmallMessages(benchmark::State& state) {
    const std::string stream = messages(1, 2000);
    std::string buffer;
    std::size_t lines = 0;
    for (auto _ : state) {
        LineFramer framer(1 << 20);
        for (std::size_t at = 0; at < stream.size(); at += 2048) {
            buffer.assign(stream, at, 2048);
            framer.feed(buffer.data(), buffer.size(), [&](std::string_view) { ++lines; });
        }
    }
    benchmark::DoNotOptimize(lines);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2000);
}
BENCHMARK(BM_FrameSmallMessages);

} // namespace
