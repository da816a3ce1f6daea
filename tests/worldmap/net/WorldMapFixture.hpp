#pragma once
// A world map scene built in code for tests: the dispatcher, "Map" (the generated sample map
// DUVO/test4 with its tiles), "Canvas", "Server", "ServerAction", the handler, "SocketConnection",
// the communicator and "Player", in the start order the world map needs. Game time runs in fixed
// 0.02 s frames; waits for the network poll frames up to a real-time deadline.
#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/io/resources.hpp"
#include "support/TestSettings.hpp"
#include "worldmap/bridge/WW_AndroidCommunicator.hpp"
#include "worldmap/map/TMXImporter.hpp"
#include "worldmap/model/EventUpdate.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/model/Server.hpp"
#include "worldmap/units/ServerAction.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"
#include "worldmap/net/MainThread.hpp"
#include "worldmap/net/SocketConnection.hpp"
#include "worldmap/model/TemplateLink.hpp"
#include "worldmap/units/WorldWapUnitObject.hpp"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gv::test {

struct WorldMapOptions {
    std::string host = "127.0.0.1";
    int port = 0; // 0: no server.host setting at all (no link is attempted)
    bool withLink = true;
    std::string maxMessageBytes;
    // No wall-clock budget by default: a loaded machine must not change what a pass runs.
    std::string frameBudget = "0";
    std::vector<std::pair<std::string, std::string>> settings; // applied last
};

/// The options of a map linked to a server on loopback `port`, with further settings.
inline WorldMapOptions linkTo(int port, std::vector<std::pair<std::string, std::string>> settings = {}) {
    WorldMapOptions o;
    o.port = port;
    o.settings = std::move(settings);
    return o;
}

inline Settings worldMapSettings(const WorldMapOptions& o) {
    Settings s = testSettings();
    s.set("content.dir", std::string(GV_SOURCE_DIR) + "/tests/worldmap/net/fixtures");
    s.set("host.receiverClass", "com.test.Receiver");
    if (o.port > 0) {
        s.set("server.host", o.host);
        s.set("server.port", std::to_string(o.port));
    }
    s.set("server.connectTimeout", "3");
    // No reconnecting unless a test asks for it: a link whose server has gone would try its port
    // again, which by then a server of another test may hold.
    s.set("server.reconnect", "false");
    s.set("dispatcher.frameBudget", o.frameBudget);
    if (!o.maxMessageBytes.empty()) s.set("server.maxMessageBytes", o.maxMessageBytes);
    for (const auto& [key, value] : o.settings) s.set(key, value);
    return s;
}

class WorldMap {
public:
    explicit WorldMap(WorldMapOptions o = {}) : engine(worldMapSettings(o)), options_(o) {
        engine.host().setSink([this](const std::string&, const std::string&, const std::string& value) {
            std::lock_guard lock(mutex_);
            hostMessages_.push_back(value);
        });
        engine.setSceneList({{"worldmap", [this](Scene& s) { build(s); }}});
        engine.clock().setFixedFrameDuration(Clock::kFixedStep);
        engine.loadScene(0);
    }

    Engine engine;
    MainThread* dispatcher = nullptr;
    TMXImporter* importer = nullptr;
    TileGrid* grid = nullptr;
    Server* server = nullptr;
    ServerAction* serverAction = nullptr;
    ClientSocketHandler* handler = nullptr;
    SocketConnection* link = nullptr;
    WW_AndroidCommunicator* communicator = nullptr;
    Player* player = nullptr;
    int deployEvents = 0, showSideEvents = 0, hideSideEvents = 0;

    Scene& scene() { return *engine.scene(); }
    void frames(int n) { engine.runFrames(n); }

    /// Runs frames until `pred` holds or `seconds` of real time have passed. The bound only ends a
    /// test that would otherwise hang: a loaded or sanitized run may take many times longer.
    template <class Pred>
    bool pumpUntil(Pred pred, double seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    /// Hands a message to the handler as the receive thread does, then runs the dispatcher long
    /// enough for the message and the calls that it queues in turn.
    void receive(const std::string& message) {
        try {
            ClientSocketHandler::receiveMessageFromServer(message);
        } catch (const std::exception& e) {
            Log::error(std::string("Socket Exception: ") + e.what());
        }
        frames(4);
    }

    std::vector<std::string> hostMessages() const {
        std::lock_guard lock(mutex_);
        return hostMessages_;
    }
    std::vector<WorldWapUnitObject*> unitObjects() { return scene().findObjectsOfType<WorldWapUnitObject>(); }
    std::shared_ptr<Unit> serverUnit(int id) { return server->getUnitByID(id); }

private:
    void build(Scene& s) {
        dispatcher = &s.createObject("Dispatcher").addComponent<MainThread>();

        GameObject& assets = s.createObject("AssetTemplate");
        GameObject& textTemplate = s.createObject("TextTemplate", &assets.transform());
        textTemplate.addComponent<TextMesh>();
        textTemplate.addComponent<TemplateLink>().prefab = "TimerText";
        textTemplate.setActive(false);

        GameObject& map = s.createObject("Map");
        GameObject& gridObj = s.createObject("Grid", &map.transform());
        grid = &gridObj.addComponent<TileGrid>();
        importer = &map.addComponent<TMXImporter>();
        for (int k = 0; k < 9; ++k)
            importer->sprites.push_back(engine.resources().sprite("Tiles/tile_" + std::to_string(k), 64));

        GameObject& canvas = s.createObject("Canvas");
        canvas.addComponent<Canvas>();

        server = &s.createObject("Server").addComponent<Server>();
        serverAction = &s.createObject("ServerAction").addComponent<ServerAction>();

        GameObject& handlerObj = s.createObject("ClientSocketHandler");
        handler = &handlerObj.addComponent<ClientSocketHandler>();
        handler->deployUnitOnMap.add([this] {
            ++deployEvents;
            serverAction->deployUnitOnMap();
        });
        handler->showSelectSidePanel.add([this] { ++showSideEvents; });
        handler->hideSelectSidePanel.add([this] { ++hideSideEvents; });

        if (options_.withLink) link = &s.createObject("SocketConnection").addComponent<SocketConnection>();
        communicator = &s.createObject("Communicator").addComponent<WW_AndroidCommunicator>();
        player = &s.createObject("Player").addComponent<Player>();
    }

    WorldMapOptions options_;
    mutable std::mutex mutex_;
    std::vector<std::string> hostMessages_;
};

} // namespace gv::test
