#include "worldmap/net/ClientSocketHandler.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/model/Server.hpp"
#include "worldmap/model/ServerAction.hpp"
#include "worldmap/net/LinkLimits.hpp"
#include "worldmap/net/MainThread.hpp"
#include "worldmap/net/ServerMessage.hpp"
#include "worldmap/net/SocketConnection.hpp"
#include "worldmap/units/WorldWapUnitObject.hpp"

#include <atomic>
#include <unordered_map>

namespace gv {
namespace {

// Registered on the frame thread; read on the frame thread (the application of messages runs
// there too). Weak object references tell when the registered objects are gone.
std::atomic<ClientSocketHandler*> gInstance{nullptr};
ObjectRef gInstanceObject;
SocketConnection* gLink = nullptr;
ObjectRef gLinkObject;
ServerAction* gServerAction = nullptr;
ObjectRef gServerActionObject;

template <class T>
T* componentOn(const ObjectRef& ref, const char* fallbackName) {
    GameObject* obj = ref.get();
    if (!obj && Engine::exists() && Engine::current().scene()) obj = Engine::current().scene()->findAny(fallbackName);
    return obj ? obj->getComponent<T>() : nullptr;
}

// Calls `fn` on the scene's ServerAction when the queued call runs, if it still exists.
void withServerAction(const std::function<void(ServerAction&)>& fn) {
    if (auto* sa = ClientSocketHandler::serverAction())
        fn(*sa);
    else
        throw GameError("no ServerAction in the scene");
}

} // namespace

ClientSocketHandler* ClientSocketHandler::Instance() { return gInstanceObject ? gInstance.load() : nullptr; }
SocketConnection* ClientSocketHandler::socketConnection() { return gLinkObject ? gLink : nullptr; }
ServerAction* ClientSocketHandler::serverAction() { return gServerActionObject ? gServerAction : nullptr; }

// ---- Requests ------------------------------------------------------------------------------

void ClientSocketHandler::sendout(const std::string& msg) {
    if (auto* link = socketConnection()) link->sendMessage(msg);
}

void ClientSocketHandler::getMap() { sendout("GetMap<>"); }
void ClientSocketHandler::selectAxis() { sendout("selectAxis<>\n"); }
void ClientSocketHandler::selectAllies() { sendout("selectAllies<>\n"); }
void ClientSocketHandler::getAllUnit(int playerID) { sendout("getDataFromServer<" + formatInt(playerID) + ">\n"); }
void ClientSocketHandler::getUnitsInServer() { sendout("getUnitsInServer<>\n"); }

void ClientSocketHandler::onDeployUnit(int unitID, int x, int y) {
    sendout("DeployUnit<" + formatInt(unitID) + "," + formatInt(x) + "," + formatInt(y) + ">\n");
}

void ClientSocketHandler::onMoveUnit(int unitID, int targetX, int targetY, int occupyDestination) {
    sendout("MoveUnit<" + formatInt(unitID) + "," + formatInt(targetX) + "," + formatInt(targetY) + "," +
            formatInt(occupyDestination) + ">\n");
}

// ---- Messages ------------------------------------------------------------------------------

ClientSocketHandler::Batch::~Batch() {
    if (onDone) onDone(messages);
}

void ClientSocketHandler::handOver(std::shared_ptr<Batch> batch) {
    if (!batch || batch->count == 0) return;
    // The whole application runs on the frame thread, in arrival order (one queue, one entry per
    // batch). A message that fails is logged; the rest of the batch still applies.
    MainThread::Call(
        [](std::any p) {
            const auto b = std::any_cast<std::shared_ptr<Batch>>(std::move(p));
            for (std::size_t i = 0; i < b->count && i < b->messages.size(); ++i) {
                const ServerMessage& msg = b->messages[i];
                try {
                    auto* handler = Instance();
                    if (!handler)
                        throw GameError("no ClientSocketHandler registered; " + std::string(msg.name) + " dropped");
                    handler->apply(msg);
                } catch (const std::exception& e) {
                    Log::error(std::string("ClientSocketHandler: server message not applied: ") + e.what());
                }
            }
        },
        std::move(batch));
}

void ClientSocketHandler::receiveMessageFromServer(const std::string& message) {
    ServerMessage parsed = parseServerMessage(message);
    if (parsed.refused) {
        Log::error(*parsed.error);
        return;
    }
    std::optional<std::string> error = parsed.error;
    if (parsed.kind != ServerMessage::Kind::Ignored) {
        auto batch = std::make_shared<Batch>();
        batch->messages.push_back(std::move(parsed));
        batch->count = 1;
        handOver(std::move(batch));
    }
    if (error) throw GameError(*error);
}

void ClientSocketHandler::apply(const ServerMessage& m) {
    using K = ServerMessage::Kind;
    auto needPlayer = [this]() -> Player& {
        if (!player) throw GameError("ClientSocketHandler has no Player");
        return *player;
    };
    auto needServer = [this]() -> Server& {
        if (!server) throw GameError("ClientSocketHandler has no Server");
        return *server;
    };
    auto raise = [this](Event ClientSocketHandler::*event) {
        MainThread::Call([self = ObjectRef(&gameObject()), event] {
            GameObject* obj = self.get();
            auto* h = obj ? obj->getComponent<ClientSocketHandler>() : nullptr;
            if (h) (h->*event).invoke();
        });
    };

    auto refuse = [&m](const std::string& why) {
        throw GameError(std::string(m.name) + " refused: " + why + "; nothing of it applied");
    };

    switch (m.kind) {
    case K::DataFromServer: {
        std::size_t cards = 0;
        for (const auto& s : m.data) cards += s.cards.size();
        if (cards > 0 && needPlayer().allUnits.size() + cards > maxUnits)
            refuse("the player would hold more than " + std::to_string(maxUnits) + " units");
        for (const auto& s : m.data) {
            switch (s.kind) {
            case ServerMessage::DataSection::Kind::Card: {
                auto& units = needPlayer().allUnits;
                units.insert(units.end(), s.cards.begin(), s.cards.end());
                break;
            }
            case ServerMessage::DataSection::Kind::PlayerSide: needPlayer().side = s.side; break;
            case ServerMessage::DataSection::Kind::HQ:
                for (const auto& h : s.hqs) {
                    auto* sa = serverAction();
                    auto hq = sa ? sa->getHQbyCoord(h.x, h.y) : nullptr;
                    if (hq && h.points != hq->occupyPoint) hq->currentOccupyPoint = h.points;
                }
                break;
            }
        }
        if (m.ok()) getUnitsInServer();
        break;
    }
    case K::WorldWar:
        withServerAction([&](ServerAction& sa) { sa.applyWorldWarData(m.worldWar); });
        break;
    case K::UnitsInServer: {
        Player& p = needPlayer();
        auto& list = needServer().allUnitsInServer;
        // Every reply is placed whole again (ServerAction::deployUnitOnMap): the list and the unit
        // objects that the placing adds are both bounded.
        if (list.size() + m.units.size() > maxUnits)
            refuse("the server list would hold more than " + std::to_string(maxUnits) + " units");
        if (!m.units.empty()) {
            const std::size_t objects = gameObject().scene().findObjectsOfType<WorldWapUnitObject>().size();
            if (objects + list.size() + m.units.size() > maxUnits)
                refuse("placing it would put more than " + std::to_string(maxUnits) + " unit objects on the map");
        }
        // The player's first card of each id, found in one pass over the cards.
        std::unordered_map<int, const Unit*> cards;
        cards.reserve(p.allUnits.size());
        for (const auto& card : p.allUnits)
            if (card) cards.emplace(card->card_id, card.get());
        list.reserve(list.size() + m.units.size());
        for (const auto& u : m.units) {
            if (auto it = cards.find(u->card_id); it != cards.end()) {
                u->setIsPlayerUnit(true);
                // The unit list names no picture; the player's own card does.
                if (u->card_no.empty()) u->card_no = it->second->card_no;
            }
            list.push_back(u);
        }
        if (m.ok()) raise(&ClientSocketHandler::deployUnitOnMap);
        break;
    }
    case K::NewPlayer: raise(&ClientSocketHandler::showSelectSidePanel); break;
    case K::SelectAxis:
        raise(&ClientSocketHandler::hideSelectSidePanel);
        needPlayer().side = 1;
        break;
    case K::SelectAllies:
        raise(&ClientSocketHandler::hideSelectSidePanel);
        needPlayer().side = 2;
        break;
    case K::MoveUnit: {
        if (!m.hasMove) break;
        auto unit = needServer().getUnitByID(m.unitID);
        if (!unit) break;
        unit->setPathPoint(m.path);
        MainThread::Call([](std::any id) { withServerAction([&](ServerAction& sa) { sa.startUnitMove(std::any_cast<int>(id)); }); },
                         m.unitID);
        break;
    }
    case K::AttackUnit: {
        if (!m.ok()) break;
        MainThread::Call([](std::any id) { withServerAction([&](ServerAction& sa) { sa.startUnitAttack(std::any_cast<int>(id)); }); },
                         m.attackerID);
        MainThread::Call([](std::any text) { withServerAction([&](ServerAction& sa) { sa.startUnitHit(std::any_cast<std::string>(text)); }); },
                         formatInt(m.targetID) + "^" + formatInt(m.result));
        break;
    }
    case K::Ignored: break;
    }
}

// ---- Lifecycle -----------------------------------------------------------------------------

void ClientSocketHandler::awake() {
    // A link that outlived its scene and is still connected gets the map request.
    if (auto* link = socketConnection(); link && link->isConnected()) getMap();
}

void ClientSocketHandler::start() {
    if (auto* other = Instance(); other && other != this) {
        destroy(gameObject());
        return;
    }
    gInstance = this;
    gInstanceObject = ObjectRef(&gameObject());
    maxUnits = static_cast<std::size_t>(
        numberSetting(Engine::current().settings(), "server.maxUnits", static_cast<double>(LinkLimits{}.maxUnits), 1, 1e9));
    if (!player) player = componentOn<Player>(playerRef_, "Player");
    if (!server) server = componentOn<Server>(serverRef_, "Server");

    if (GameObject* linkObj = find("SocketConnection")) {
        gLink = linkObj->getComponent<SocketConnection>();
        gLinkObject = gLink ? ObjectRef(linkObj) : ObjectRef();
    } else {
        Log::info("ClientSocketHandler: no scene object \"SocketConnection\"; requests are dropped");
    }
    if (GameObject* saObj = find("ServerAction")) {
        gServerAction = saObj->getComponent<ServerAction>();
        gServerActionObject = gServerAction ? ObjectRef(saObj) : ObjectRef();
    } else {
        Log::error("ClientSocketHandler: no scene object \"ServerAction\"");
    }
}

void ClientSocketHandler::onDestroy() {
    if (gInstance.load() == this) {
        gInstance = nullptr;
        gInstanceObject = ObjectRef();
    }
}

void ClientSocketHandler::describe(Fields<ClientSocketHandler>& f) {
    f.add("player", &ClientSocketHandler::playerRef_)
        .add("server", &ClientSocketHandler::serverRef_)
        .add("deployUnitOnMap", &ClientSocketHandler::deployUnitOnMap)
        .add("showSelectSidePanel", &ClientSocketHandler::showSelectSidePanel)
        .add("hideSelectSidePanel", &ClientSocketHandler::hideSelectSidePanel);
    f.method("selectAxis", &ClientSocketHandler::selectAxis)
        .method("selectAllies", &ClientSocketHandler::selectAllies)
        .method("getUnitsInServer", &ClientSocketHandler::getUnitsInServer)
        .method("getMap", &ClientSocketHandler::getMap);
}

} // namespace gv
