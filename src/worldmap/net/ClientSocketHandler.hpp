#pragma once
// Composes every request to the game server and hands every message from it to the world state.
//
// Registration: at its first frame the handler registers as Instance() (a second live handler
// removes its own object), takes "SocketConnection" as the link and the component of "ServerAction"
// that applies the messages (a MessageApplier), and asks the server for the player's data with the
// player's identifier as it is then. Callers use ClientSocketHandler::Instance() (null before
// that) on the frame thread:
//
//   if (auto* h = ClientSocketHandler::Instance()) h->onMoveUnit(unit->card_id, x, y, 1);
//
// Scene references: "player" (default "Player"); scene events
// "deployUnitOnMap", "showSelectSidePanel", "hideSelectSidePanel" (content Event lists), raised on
// the frame thread through the dispatcher.
#include "platform/core/registry.hpp"
#include "worldmap/net/ServerMessage.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace gv {

class Player;
class SocketConnection;

/// Applies parsed server messages to the world map on the frame thread (the scene's ServerAction).
class MessageApplier {
public:
    /// Throws GameError when the message cannot be applied (what it changed before stays).
    virtual void apply(const ServerMessage& msg) = 0;
    /// Moves the server's units as the records of "unit" sections say, in order (the records of
    /// messages that held unit positions alone, in a row). Throws GameError when it cannot.
    virtual void applyUnitCells(std::span<const WorldWarData::UnitCell> cells) = 0;

protected:
    ~MessageApplier() = default;
};

class ClientSocketHandler : public Behaviour {
public:
    /// The registered handler, or null.
    static ClientSocketHandler* Instance();
    /// The registered server link (null when none or gone).
    static SocketConnection* socketConnection();
    /// What applies the server's messages (null when none or gone).
    static MessageApplier* applier();

    /// The local player, whose identifier the data requests carry.
    Player* player = nullptr;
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

    /// Messages handed to the frame thread together, in arrival order, as one dispatcher entry.
    /// Each step is one message, `messages[message]` (the first `count` slots are in use; the link
    /// reuses the others' storage), or a run of messages in a row that held unit positions alone,
    /// kept as their records `cells[cellsFrom, cellsTo)` (20 bytes a record instead of a whole
    /// message). `onDone` gets the batch when it is gone (applied, or dropped with the
    /// dispatcher's queues): the link counts what still waits and takes the storage back.
    struct Batch {
        static constexpr std::uint32_t kUnitCells = ~std::uint32_t{0};
        struct Step {
            std::uint32_t message = kUnitCells; // kUnitCells: a run of unit positions
            std::uint32_t cellsFrom = 0, cellsTo = 0, runMessages = 0;
        };
        std::vector<ServerMessage> messages;
        std::size_t count = 0;
        std::vector<WorldWarData::UnitCell> cells;
        std::vector<Step> steps;
        std::function<void(Batch&)> onDone;
        Batch() = default;
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch();
        /// The slot the next message is parsed into.
        ServerMessage& nextSlot();
        /// The message in the next slot is one to apply.
        void keepSlot();
        /// The cells from `from` to the end are the records of one more unit-positions message.
        void keepUnitCells(std::size_t from);
        /// Messages in all steps.
        std::size_t messageCount() const;
    };
    /// Any thread: queues the application of the batch on the dispatcher's one-argument queue.
    static void handOver(std::shared_ptr<Batch> batch);
    /// Receive thread: parses the message and queues its application to the frame thread. Throws
    /// GameError when the message cannot be handled (the part read before the fault is still
    /// queued); the receive loop then ends the link. A message past a size limit is refused: it
    /// is logged and nothing of it is queued.
    static void receiveMessageFromServer(const std::string& message);
    /// Frame thread, when the link has made connection number `connections`: after a reconnect
    /// (2 and on) the map asks the server again for the player's data, whose reply asks for the
    /// units on the map, so that the map holds the server's state (each unit once).
    void linkUp(int connections);

    /// Raises one of the handler's scene events on the frame thread, through the dispatcher (in
    /// order with the other calls of its queue); nothing when the handler is gone by then.
    void raiseLater(Event ClientSocketHandler::*event);

    void awake() override;
    void start() override;
    void onDestroy() override;
    static void describe(Fields<ClientSocketHandler>& f);

private:
    ObjectRef playerRef_;
};

} // namespace gv
