/*
 * Turns text commands from the host into method calls on the world map and passes result strings
 * back the other way. awake fills the command table and finds the objects the commands work on;
 * setPlayerID and start retry what was still missing then. The static isTouchingButton is the
 * state shared with the tap handling: MapPointChecker drops a tap that ends while it is true.
 */
#include "worldmap/bridge/WW_AndroidCommunicator.hpp"

#include "assets/AudioLoader.hpp"
#include "platform/components/camera.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"

namespace gv {
namespace {
using WC = WW_AndroidCommunicator;
// The handler holds the raw `self`, so it may run only while the communicator exists; keeping the
// table as its member ties the two lifetimes together.
CommandTable::Handler bind(WC* self, void (WC::*fn)(const std::string&)) {
    return [self, fn](const std::string& payload) { (self->*fn)(payload); };
}
// Parameterless commands ignore any payload.
CommandTable::Handler bind(WC* self, void (WC::*fn)()) {
    return [self, fn](const std::string&) { (self->*fn)(); };
}
} // namespace

bool WW_AndroidCommunicator::isTouchingButton = false;

void WW_AndroidCommunicator::quitGame() { Engine::current().host().quit(); }
void WW_AndroidCommunicator::onButtonRelease() { isTouchingButton = false; }
void WW_AndroidCommunicator::onDeployUnit() { isTouchingButton = true; }
void WW_AndroidCommunicator::onMoveUnit() { isTouchingButton = true; }

void WW_AndroidCommunicator::setPlayerID(const std::string& inputStr) {
    const int id = parseInt(inputStr); // a payload that is not an integer changes nothing
    if (!player) {
        // The scene reference wins over the name; an object without a Player component leaves
        // `player` null and ends in the throw below.
        if (GameObject* o = playerRef_ ? playerRef_.get() : find("Player")) player = o->getComponent<Player>();
        if (!player) throw GameError("setPlayerID: no Player in the scene");
    }
    // The id is stored first, so it holds even when no request can be sent.
    player->playerID = id;
    if (auto* handler = ClientSocketHandler::Instance())
        handler->getAllUnit(id);
    else
        Log::info("setPlayerID: no ClientSocketHandler registered; the unit request is dropped");
}

void WW_AndroidCommunicator::sendResultToJava(const std::string& value) { gv::sendResultToJava(value); }

void WW_AndroidCommunicator::awake() {
    // Fills the table once, so a second awake does not add the same names again.
    if (commands_.names().empty()) {
        commands_.add("quitGame", bind(this, &WC::quitGame))
            .add("onButtonRelease", bind(this, &WC::onButtonRelease))
            .add("onDeployUnit", bind(this, &WC::onDeployUnit))
            .add("onMoveUnit", bind(this, &WC::onMoveUnit))
            .add("setPlayerID", bind(this, &WC::setPlayerID));
    }
    // Host commands of the first frame run before start: the references are made here.
    db = DB();
    if (!audioLoader) audioLoader = &gameObject().addComponent<AudioLoader>();
    if (auto* camObj = gameObject().scene().findAny("Main Camera")) cam = camObj->getComponent<Camera>();
    if (!player)
        if (GameObject* o = playerRef_ ? playerRef_.get() : gameObject().scene().findAny("Player"))
            player = o->getComponent<Player>();
}

void WW_AndroidCommunicator::start() {
    // Second try for a camera that awake did not find; `cam` stays null if this one fails too.
    if (!cam)
        if (auto* camObj = find("Main Camera")) cam = camObj->getComponent<Camera>();
}

void WW_AndroidCommunicator::describe(Fields<WW_AndroidCommunicator>& f) {
    f.add("player", &WW_AndroidCommunicator::playerRef_);
    f.method("quitGame", &WW_AndroidCommunicator::quitGame)
        .method("onButtonRelease", &WW_AndroidCommunicator::onButtonRelease)
        .method("onDeployUnit", &WW_AndroidCommunicator::onDeployUnit)
        .method("onMoveUnit", &WW_AndroidCommunicator::onMoveUnit)
        .method("setPlayerID", &WW_AndroidCommunicator::setPlayerID);
}

} // namespace gv
