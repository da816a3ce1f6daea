#pragma once
// Composes every request to the game server and applies every message from it.
//
// Registration: at its first frame the handler registers as Instance() (a second live handler
// removes its own object), takes "SocketConnection" as the link and "ServerAction" for the world
// state. Callers use ClientSocketHandler::Instance() (null before that) on the frame thread:
//
//   if (auto* h = ClientSocketHandler::Instance()) h->onMoveUnit(unit->card_id, x, y, 1);
//
// Scene references: "player", "server" (default "Player", "Server"); scene events
// "deployUnitOnMap", "showSelectSidePanel", "hideSelectSidePanel" (content Event lists), raised on
// the frame thread through the dispatcher.
#include "platform/registry.hpp"

#include <atomic>
#include <string>

namespace gv {

class Player;
class Server;
class ServerAction;
class SocketConnection;
struct ServerMessage;

class ClientSocketHandler : public Behaviour {
public:
    /// The registered handler, or null.
    static ClientSocketHandler* Instance();
    /// The registered server link (null when none or gone).
    static SocketConnection* socketConnection();
    /// The world state of the scene (null when none or gone).
    static ServerAction* serverAction();

    Player* player = nullptr;
    Server* server = nullptr;
    Event deployUnitOnMap;
    Event showSelectSidePanel;
    Event hideSelectSidePanel;

    // Requests (frame thread).
    void sendout(const std::string& msg);
    void getMap();
    void selectAxis();
    void selectAllies();
    void getAllUnit(int playerID);
    void getUnitsInServer();
    void onDeployUnit(int unitID, int x, int y);
    void onMoveUnit(int unitID, int targetX, int targetY, int occupyDestination);

    /// Receive thread: parses the message and queues its application to the frame thread. Throws
    /// GameError when the message cannot be handled (the part read before the fault is still
    /// queued); the receive loop then ends the link.
    static void receiveMessageFromServer(const std::string& message);
    /// Frame thread: applies a parsed message to the records and queues its scene work.
    void apply(const ServerMessage& msg);

    void awake() override;
    void start() override;
    void onDestroy() override;
    static void describe(Fields<ClientSocketHandler>& f);

private:
    ObjectRef playerRef_, serverRef_;
};

} // namespace gv
