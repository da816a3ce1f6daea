#include "worldmap/net/ClientSocketHandler.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/net/MainThread.hpp"
#include "worldmap/net/ServerMessage.hpp"
#include "worldmap/net/SocketConnection.hpp"

#include <algorithm>
#include <atomic>

namespace gv {
namespace {

// Registered on the frame thread; read on the frame thread (the application of messages runs
// there too). Weak object references tell when the registered objects are gone.
std::atomic<ClientSocketHandler*> gInstance{nullptr};
ObjectRef gInstanceObject;
SocketConnection* gLink = nullptr;
ObjectRef gLinkObject;
MessageApplier* gApplier = nullptr;
ObjectRef gApplierObject;

// Tries the reference from the content first, then the named object in the current scene. Without
// an engine, a scene or such an object the result is null.
template <class T>
T* componentOn(const ObjectRef& ref, const char* fallbackName) {
    GameObject* obj = ref.get();
    if (!obj && Engine::exists() && Engine::current().scene()) obj = Engine::current().scene()->findAny(fallbackName);
    return obj ? obj->getComponent<T>() : nullptr;
}

} // namespace

ClientSocketHandler* ClientSocketHandler::Instance() { return gInstanceObject ? gInstance.load() : nullptr; }
SocketConnection* ClientSocketHandler::socketConnection() { return gLinkObject ? gLink : nullptr; }
MessageApplier* ClientSocketHandler::applier() { return gApplierObject ? gApplier : nullptr; }

// ---- Requests ------------------------------------------------------------------------------

void ClientSocketHandler::sendout(const std::string& msg) {
    // Before the handler's first frame the link is looked up now: the link holds a request made
    // before it is up, so a request made this early is not lost either.
    SocketConnection* link = socketConnection();
    if (!link && Engine::exists() && Engine::current().scene())
        if (GameObject* obj = Engine::current().scene()->findAny("SocketConnection"))
            link = obj->getComponent<SocketConnection>();
    if (link)
        link->sendMessage(msg);
    else
        Log::warning("ClientSocketHandler: no server link in the scene; request dropped: " +
                     msg.substr(0, std::min<std::size_t>(msg.find('<'), 64)));
}

void ClientSocketHandler::getMap() { sendout("GetMap<>"); }
void ClientSocketHandler::selectAxis() { sendout("selectAxis<>\n"); }
void ClientSocketHandler::selectAllies() { sendout("selectAllies<>\n"); }
void ClientSocketHandler::getAllUnit(int playerID) { sendout("getDataFromServer<" + formatInt(playerID) + ">\n"); }
void ClientSocketHandler::getUnitsInServer() { sendout("getUnitsInServer<>\n"); }

// For example, unit 7 to cell (3, 4) sends "DeployUnit<7,3,4>" and a newline.
void ClientSocketHandler::onDeployUnit(int unitID, int x, int y) {
    sendout("DeployUnit<" + formatInt(unitID) + "," + formatInt(x) + "," + formatInt(y) + ">\n");
}

void ClientSocketHandler::onMoveUnit(int unitID, int targetX, int targetY, int occupyDestination) {
    sendout("MoveUnit<" + formatInt(unitID) + "," + formatInt(targetX) + "," + formatInt(targetY) + "," +
            formatInt(occupyDestination) + ">\n");
}

// ---- Messages ------------------------------------------------------------------------------

ClientSocketHandler::Batch::~Batch() {
    if (onDone) onDone(*this);
}

ServerMessage& ClientSocketHandler::Batch::nextSlot() {
    if (count == messages.size()) messages.emplace_back();
    return messages[count];
}

void ClientSocketHandler::Batch::keepSlot() { steps.push_back({static_cast<std::uint32_t>(count++), 0, 0, 0}); }

void ClientSocketHandler::Batch::keepUnitCells(std::size_t from) {
    const auto to = static_cast<std::uint32_t>(cells.size());
    if (!steps.empty() && steps.back().message == kUnitCells && steps.back().cellsTo == from) {
        steps.back().cellsTo = to;
        ++steps.back().runMessages;
    } else {
        steps.push_back({kUnitCells, static_cast<std::uint32_t>(from), to, 1});
    }
}

std::size_t ClientSocketHandler::Batch::messageCount() const {
    std::size_t n = 0;
    for (const Step& s : steps) n += s.message == kUnitCells ? s.runMessages : 1;
    return n;
}

void ClientSocketHandler::handOver(std::shared_ptr<Batch> batch) {
    if (!batch || batch->steps.empty()) return;
    // The whole application runs on the frame thread, in arrival order (one queue, one entry per
    // batch). A message that fails is logged; the rest of the batch still applies.
    MainThread::Call(
        [](std::any p) {
            const auto b = std::any_cast<std::shared_ptr<Batch>>(std::move(p));
            auto logFailure = [](const std::exception& e) {
                Log::error(std::string("ClientSocketHandler: server message not applied: ") + e.what());
            };
            auto applierFor = [](std::string_view name) -> MessageApplier& {
                MessageApplier* to = Instance() ? applier() : nullptr;
                if (!to)
                    throw GameError("no ClientSocketHandler and ServerAction registered; " + std::string(name) + " dropped");
                return *to;
            };
            for (const Batch::Step& step : b->steps) {
                if (step.message != Batch::kUnitCells) {
                    const ServerMessage& msg = b->messages[step.message];
                    try {
                        applierFor(msg.name).apply(msg);
                    } catch (const std::exception& e) {
                        logFailure(e);
                    }
                    continue;
                }
                // Unit positions of messages in a row: their records in order, as each message
                // would move them; when they cannot be applied, each message says so.
                try {
                    applierFor("WorldWarData").applyUnitCells({b->cells.data() + step.cellsFrom, b->cells.data() + step.cellsTo});
                } catch (const std::exception& e) {
                    for (std::uint32_t i = 0; i < step.runMessages; ++i) logFailure(e);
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
        batch->nextSlot() = std::move(parsed);
        batch->keepSlot();
        handOver(std::move(batch));
    }
    if (error) throw GameError(*error);
}

void ClientSocketHandler::raiseLater(Event ClientSocketHandler::*event) {
    MainThread::Call([self = ObjectRef(&gameObject()), event] {
        GameObject* obj = self.get();
        auto* h = obj ? obj->getComponent<ClientSocketHandler>() : nullptr;
        if (h) (h->*event).invoke();
    });
}

void ClientSocketHandler::linkUp(int connections) {
    if (connections < 2) return; // the first connection: the held hand-shake has gone out
    const int id = player ? player->playerID : 0;
    Log::info("ClientSocketHandler: connected again; asking the game server for the data of player " + formatInt(id) +
              " and the units on the map");
    getAllUnit(id);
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
    if (!player) player = componentOn<Player>(playerRef_, "Player");

    if (GameObject* linkObj = find("SocketConnection")) {
        gLink = linkObj->getComponent<SocketConnection>();
        gLinkObject = gLink ? ObjectRef(linkObj) : ObjectRef();
    } else {
        Log::info("ClientSocketHandler: no scene object \"SocketConnection\"; requests are dropped");
    }
    GameObject* saObj = find("ServerAction");
    gApplier = saObj ? saObj->getComponent<MessageApplier>() : nullptr;
    gApplierObject = gApplier ? ObjectRef(saObj) : ObjectRef();
    if (!gApplier) Log::error("ClientSocketHandler: no scene object \"ServerAction\" to apply the server's messages");
    // The conversation opens with the player's data, for the identifier the player has now; the
    // host's answer to "getPlayerID" asks again with the real one (setPlayerID).
    getAllUnit(player ? player->playerID : 0);
}

void ClientSocketHandler::onDestroy() {
    // A duplicate that destroyed itself in start() also gets here and must not unregister the
    // handler that is in use.
    if (gInstance.load() == this) {
        gInstance = nullptr;
        gInstanceObject = ObjectRef();
    }
}

void ClientSocketHandler::describe(Fields<ClientSocketHandler>& f) {
    f.add("player", &ClientSocketHandler::playerRef_)
        .add("deployUnitOnMap", &ClientSocketHandler::deployUnitOnMap)
        .add("showSelectSidePanel", &ClientSocketHandler::showSelectSidePanel)
        .add("hideSelectSidePanel", &ClientSocketHandler::hideSelectSidePanel);
    f.method("selectAxis", &ClientSocketHandler::selectAxis)
        .method("selectAllies", &ClientSocketHandler::selectAllies)
        .method("getUnitsInServer", &ClientSocketHandler::getUnitsInServer)
        .method("getMap", &ClientSocketHandler::getMap);
}

} // namespace gv
