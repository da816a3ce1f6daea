// The world map on fuzzed input from both of its outsides. The real world map scene (content scene
// 2, without a server link) is loaded once; each input line is either a message of the game server,
// handed on as the receive thread hands one on, or, after "!", a host command "NAME PAYLOAD" of the
// world map's communicator. An empty line ends a frame. After the lines, frames of 0.1 s run the
// dispatcher and what the messages started (unit objects placed, walks, the hits that follow an
// attack by 0.2 s, their effects), so the whole way from a message to scene objects is fuzzed, not
// only the parsers.
//
// Smaller limits than a phone's (units, records, path points) keep an input's work small. The
// scene is loaded again when an input has taken away what the messages need, or has filled it.
#include "FuzzSupport.hpp"
#include "platform/components/audio.hpp"
#include "worldmap/bridge/WW_AndroidCommunicator.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"
#include "worldmap/net/MainThread.hpp"
#include "worldmap/units/ServerAction.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kMaxLines = 48;
constexpr int kMaxFrames = 6;
constexpr int kFramesAfter = 4; // 0.4 s: the hits of the last attacks, the walks' first steps
constexpr int kWorldMapScene = 2;

// Never deleted: the map lives until the process ends, after every static it uses has gone.
gv::Engine* engine = nullptr;
std::size_t objectsWhenLoaded = 0;

void loadMap() {
    engine->loadScene(kWorldMapScene);
    engine->frame();
    objectsWhenLoaded = engine->scene()->objects().size();
}

bool mapIntact() {
    gv::Scene* scene = engine->scene();
    return scene && scene->index() == kWorldMapScene && gv::ClientSocketHandler::Instance() &&
           scene->findObjectOfType<gv::ServerAction>() && scene->findObjectOfType<gv::MainThread>() &&
           scene->findObjectOfType<gv::WW_AndroidCommunicator>() && scene->findAny("Canvas") &&
           scene->objects().size() < objectsWhenLoaded + 400;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::quietLog();
    gv::Settings s = gv::test::testSettings();
    s.set("server.maxUnits", "64");
    s.set("server.maxRecords", "1024");
    s.set("server.maxPathPoints", "256");
    s.set("dispatcher.frameBudget", "0"); // what a pass runs must not depend on the machine
    std::atexit([] { gv::AudioLoad::waitForAll(std::chrono::seconds(10)); });
    engine = gv::fuzz::startScene(s, kWorldMapScene);
    objectsWhenLoaded = engine->scene()->objects().size();
    if (!mapIntact()) {
        std::fprintf(stderr, "the world map scene lacks its handler, dispatcher, communicator or canvas\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 0;
    int frames = 0;
    while (!input.empty() && lines++ < kMaxLines) {
        const std::string_view line = gv::fuzz::nextLine(input);
        if (line.empty()) {
            if (frames++ < kMaxFrames) engine->frame();
        } else if (line.front() == '!') {
            const auto space = line.find(' ');
            const std::string_view name = line.substr(1, space == std::string_view::npos ? space : space - 1);
            const std::string_view payload = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
            if (name != "quitGame") (void)engine->host().post(std::string(name), std::string(payload));
        } else {
            try {
                gv::ClientSocketHandler::receiveMessageFromServer(std::string(line));
            } catch (const gv::GameError&) {
                // A malformed message: the receive loop would end the link here; the next input
                // goes on with the same map.
            }
        }
    }
    engine->runFrames(kFramesAfter);
    engine->host().clear();
    if (!mapIntact()) loadMap();
    return 0;
}
