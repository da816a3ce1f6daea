// gv_soak: one scene of the game view for a stretch of game time under a hostile host (and, on the
// world map, a hostile game server on loopback), drawn offscreen, sampling each frame's wall time,
// the process's memory and the scene's objects. scripts/soak runs it for every scene.
//
//   gv_soak SCENE [MINUTES] [SEED]      game-time minutes (default 10) in frames of 1/60 s
//
// Every minute of game time it prints one line: the frames so far, the longest and the 99th
// percentile frame of that minute, the resident memory and the scene's objects. The last line sums
// up the run. The host posts every frame: valid-looking commands on the units it deployed, floods of
// popups, bubbles, explosions and attacks, garbage names and payloads, the longest payload allowed
// and longer ones, and bursts of thousands of commands in one frame. The server sends the player's
// cards and a unit list, then as fast as the link reads: attacks, moves, world updates, unit lists
// again, malformed and refused messages; it reads and drops what the map sends.
#include "common/net_listener.hpp"
#include "platform/backend/sdl_renderer.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/resources.hpp"
#include "shell/StartView.hpp"
#include "support/TestSettings.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace gv;

namespace {

constexpr double kFrame = 1.0 / 60;

long rssKB() {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

std::string point(std::mt19937& rng) {
    return formatInt(std::uniform_int_distribution<int>(0, 1280)(rng)) + "_" +
           formatInt(std::uniform_int_distribution<int>(0, 720)(rng)) + "_0";
}

std::string garbage(std::mt19937& rng, std::size_t most) {
    std::string s(std::uniform_int_distribution<std::size_t>(0, most)(rng), ' ');
    for (char& c : s) c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    return s;
}

// The hostile host: a few commands every frame, a burst now and then.
class HostileHost {
public:
    explicit HostileHost(unsigned seed) : rng_(seed) {}

    void frame(Engine& engine, std::uint64_t n) {
        HostBridge& host = engine.host();
        const int scene = engine.scene() ? engine.scene()->index() : -1;
        if (scene == 2) return worldMap(host, n);
        // A burst of a few thousand popups and bubbles every 20 s of game time.
        if (n % 1200 == 600)
            for (int i = 0; i < 3000; ++i)
                (void)host.post(i % 2 ? "startPopupText" : "showSpeechBubble", unit() + "_burst" + formatInt(i));
        for (int i = 0; i < 8; ++i) (void)post(host);
    }

private:
    std::string unit() {
        const int i = std::uniform_int_distribution<int>(0, 11)(rng_);
        return (i % 2 ? "c" : "e") + formatInt(i / 2);
    }

    std::optional<PostRefusal> post(HostBridge& host) {
        const int pick = std::uniform_int_distribution<int>(0, 19)(rng_);
        const std::string u = unit(), v = unit();
        switch (pick) {
        case 0: {
            const int i = std::uniform_int_distribution<int>(0, 5)(rng_);
            static const char* kinds[] = {"sherman", "pz4", "rifleman", "grenadier", "stuka"};
            return host.post("deployUnit", point(rng_) + "|" + formatInt(i) + "," + kinds[i % 5] + "," +
                                               formatInt(std::uniform_int_distribution<int>(0, 1)(rng_)) +
                                               ",36_61,95_121," + (i == 4 ? "1" : "0"));
        }
        case 1: return host.post("startShoot", u + "_" + v + "_W7_3_1_12.7_0.2|mg01.wav");
        case 2: return host.post("startPopupText", u + "_" + garbage(rng_, 40));
        case 3: return host.post("showSpeechBubble", u + "_" + garbage(rng_, 40));
        case 4: return host.post("startAccumulativeHitPointPopupText", u + "_" + formatInt(std::uniform_int_distribution<int>(-100, 1000000)(rng_)));
        case 5: return host.post("startExplosion", u);
        case 6: return host.post("startHitAnimation", u + "_1");
        case 7: return host.post("missVFX", u);
        case 8: return host.post("startRocketLaunch", u + "_" + v);
        case 9: return host.post("startThrowGrenade", u + "_" + v + "_grenade");
        case 10: return host.post("startBombingMotion", u + "_" + v + "_2_3");
        case 11: return host.post("startDiveBombingMotion", u + "_" + v + "_2");
        case 12: return host.post("startStatusFire", u);
        case 13: return host.post("startLayingMine", u + "_" + v);
        case 14: return host.post("startMortarAttack", u + "_" + v + "_1");
        case 15: return host.post("removeDeadFire", u);
        case 16: return host.post(garbage(rng_, 300), garbage(rng_, 300));
        case 17: return host.post("testLog", std::string(std::uniform_int_distribution<std::size_t>(0, 70000)(rng_), 'x'));
        case 18: return host.post("startHealing", u + "_" + formatInt(std::uniform_int_distribution<int>(-1, 11)(rng_)));
        default: return host.post("dropItem", formatInt(std::uniform_int_distribution<int>(0, 5)(rng_)));
        }
    }

    void worldMap(HostBridge& host, std::uint64_t n) {
        if (n % 600 == 1) (void)host.post("setPlayerID", formatInt(std::uniform_int_distribution<int>(1, 9)(rng_)));
        for (int i = 0; i < 4; ++i) {
            switch (std::uniform_int_distribution<int>(0, 4)(rng_)) {
            case 0: (void)host.post("onDeployUnit", formatInt(std::uniform_int_distribution<int>(0, 60)(rng_))); break;
            case 1: (void)host.post("onMoveUnit", formatInt(std::uniform_int_distribution<int>(0, 60)(rng_))); break;
            case 2: (void)host.post("onButtonRelease", garbage(rng_, 20)); break;
            case 3: (void)host.post(garbage(rng_, 40), garbage(rng_, 2000)); break;
            default: (void)host.post("setPlayerID", garbage(rng_, 12)); break;
            }
        }
        if (n % 1200 == 600)
            for (int i = 0; i < 5000; ++i) (void)host.post("onMoveUnit", formatInt(i % 60));
    }

    std::mt19937 rng_;
};

// The hostile game server: accepts the map's link (again after a link ends) and floods it.
class HostileServer {
public:
    explicit HostileServer(unsigned seed) : rng_(seed) {
        listener_.listen("127.0.0.1", 0);
        thread_ = std::thread([this] { run(); });
    }
    ~HostileServer() {
        stop_ = true;
        thread_.join();
    }
    int port() const { return listener_.port(); }
    std::uint64_t sent() const { return sent_; }

private:
    std::string units(int count) {
        std::string s = "getUnitsInServer<";
        for (int i = 1; i <= count; ++i) {
            const int r = std::uniform_int_distribution<int>(1, 40)(rng_), c = std::uniform_int_distribution<int>(1, 40)(rng_);
            s += formatInt(i) + "^100^90^" + formatInt(r) + "^" + formatInt(c) + "^36^Tiger^0^" +
                 formatInt(1 + i % 4) + "^^^:";
        }
        return s + ">\n";
    }

    std::string message() {
        const auto id = [&] { return formatInt(std::uniform_int_distribution<int>(1, 60)(rng_)); };
        const auto cell = [&] { return formatInt(std::uniform_int_distribution<int>(1, 40)(rng_)); };
        switch (std::uniform_int_distribution<int>(0, 9)(rng_)) {
        case 0:
        case 1:
        case 2: return "AttackUnit<" + id() + "^" + id() + "^" + formatInt(std::uniform_int_distribution<int>(-50, 500)(rng_)) + ">\n";
        case 3: {
            std::string path;
            for (int k = 0; k < 12; ++k) path += cell() + "," + cell() + ":";
            return "MoveUnit<" + id() + "|" + path + ">\n";
        }
        case 4: return "WorldWarData<unit{" + id() + "_" + cell() + "_" + cell() + "_" + cell() + "_" + cell() + ":}|UpdateSpeed{0.05}>\n";
        case 5: return units(50);
        case 6: return "ChangeUnitPath<" + id() + "|" + std::string(30000, '1') + ">\n"; // refused
        case 7: return garbage(rng_, 200) + "\n";
        case 8: return "getDataFromServer<Card{1^100^Tiger^1^1001^36^^:}|PlayerSide{1}|HQ{3_27^500}>\n";
        default: return "AttackUnit<" + id() + "^x^1>\n"; // malformed
        }
    }

    void run() {
        while (!stop_) {
            std::unique_ptr<TcpPeer> peer = listener_.accept(0.05);
            if (!peer) continue;
            try {
                peer->send("getDataFromServer<Card{1^100^Tiger^1^1001^36^10^10:}|PlayerSide{1}>\n" + units(50));
                char sink[4096];
                while (!stop_) {
                    std::string block;
                    for (int i = 0; i < 64; ++i) block += message();
                    peer->send(block); // blocks while the map reads nothing: the flood's pace is the map's
                    sent_ += 64;
                    while (peer->readable(0)) {
                        if (peer->receive(sink, sizeof sink, 0.01) == 0) throw GameError("closed");
                    }
                }
            } catch (const std::exception&) {
                // The link ended (a fault it was sent, or the map's scene went): wait for the next.
            }
        }
    }

    TcpListener listener_;
    std::mt19937 rng_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::thread thread_;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gv_soak SCENE [MINUTES] [SEED]\n");
        return 2;
    }
    const int scene = std::atoi(argv[1]);
    const double minutes = argc > 2 ? std::atof(argv[2]) : 10;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Log::setStderr(false); // a hostile host and server make mostly errors; counted, not shown
    std::uint64_t errors = 0, lines = 0;
    const int sink = Log::addSink([&](const LogLine& l) {
        ++lines;
        if (l.level == LogLevel::Error) ++errors;
    });

    Settings settings = test::testSettings();
    std::unique_ptr<HostileServer> server;
    if (scene == 2) {
        server = std::make_unique<HostileServer>(seed);
        settings.set("server.host", "127.0.0.1");
        settings.set("server.port", formatInt(server->port()));
    }
    StartOptions start;
    start.scene = scene;
    start.frameSeconds = kFrame;
    start.prepare = [](Engine& e) { e.host().setSink([](const std::string&, const std::string&, const std::string&) {}); };
    RenderOptions ro;
    ro.headless = true;
    StartedView view;
    try {
        view = startView(settings, ro, start);
    } catch (const StartError& e) {
        std::fprintf(stderr, "gv_soak: cannot start scene %d: %s\n", scene, e.what());
        return 1;
    }
    Engine& engine = *view.engine;
    HostileHost host(seed);

    const auto frames = static_cast<std::uint64_t>(minutes * 60 / kFrame);
    const long rssStart = rssKB();
    long rssMost = rssStart;
    std::size_t objectsMost = 0;
    double frameMost = 0;
    std::vector<double> minute, all;
    all.reserve(frames);
    std::printf("scene %d, %.1f min of game time (%llu frames), seed %u; RSS at start %.1f MB\n", scene, minutes,
                static_cast<unsigned long long>(frames), seed, static_cast<double>(rssStart) / 1024);
    for (std::uint64_t n = 1; n <= frames; ++n) {
        host.frame(engine, n);
        const auto t0 = std::chrono::steady_clock::now();
        engine.frame();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        minute.push_back(ms);
        all.push_back(ms);
        frameMost = std::max(frameMost, ms);
        if (n % 3600 == 0 || n == frames) {
            const long rss = rssKB();
            rssMost = std::max(rssMost, rss);
            const std::size_t objects = engine.scene() ? engine.scene()->objects().size() : 0;
            objectsMost = std::max(objectsMost, objects);
            std::printf("  %5.1f min: frame max %7.1f ms, p99 %6.1f ms; RSS %7.1f MB; %5zu objects; %zu commands waiting\n",
                        static_cast<double>(n) * kFrame / 60, *std::max_element(minute.begin(), minute.end()),
                        percentile(minute, 0.99), static_cast<double>(rss) / 1024, objects, engine.host().pendingCount());
            std::fflush(stdout);
            minute.clear();
        }
    }
    const long rssEnd = rssKB();
    const std::string served = server ? "; the server sent " + std::to_string(server->sent()) + " messages" : "";
    std::printf("summary scene %d: %llu frames; frame p50 %.2f ms, p99 %.2f ms, max %.1f ms; RSS start %.1f MB, end %.1f "
                "MB, max %.1f MB; objects at most %zu; %llu log lines (%llu errors)%s\n",
                scene, static_cast<unsigned long long>(frames), percentile(all, 0.5), percentile(all, 0.99), frameMost,
                static_cast<double>(rssStart) / 1024, static_cast<double>(rssEnd) / 1024,
                static_cast<double>(rssMost) / 1024, objectsMost, static_cast<unsigned long long>(lines),
                static_cast<unsigned long long>(errors), served.c_str());
    // What the scene holds most of at the end: where memory would go if a bound were missing.
    if (engine.scene()) {
        std::map<std::string, int> byName;
        for (const auto& o : engine.scene()->objects()) ++byName[o->name];
        std::vector<std::pair<int, std::string>> most;
        for (const auto& [name, count] : byName) most.emplace_back(count, name);
        std::sort(most.rbegin(), most.rend());
        std::printf("  most objects at the end:");
        for (std::size_t i = 0; i < most.size() && i < 6; ++i) std::printf(" %s %d;", excerpt(most[i].second, 40).c_str(), most[i].first);
        std::printf("\n");
    }
    Log::removeSink(sink);
    return 0;
}
