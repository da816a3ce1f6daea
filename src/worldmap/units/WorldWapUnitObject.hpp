#pragma once
// A unit on the world map: shows the unit's sprite, walks its path cell by cell at a pace set by its
// speed and the terrain, draws the rest of the path, plays attacks and hits, sends move orders and
// runs the capture ticks while it takes an HQ.
#include "platform/components/render.hpp"
#include "platform/core/object_cap.hpp"
#include "platform/core/registry.hpp"
#include "worldmap/map/HQ.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace gv {

class Unit;
class Player;
class Server;
class ServerAction;
class TMXImporter;

class WorldWapUnitObject : public Behaviour {
public:
    /// The length of a map cell in the step count.
    static constexpr std::int32_t TILE_LENGTH = 20;

    /// The record shown; shared with the player's and the server's lists.
    std::shared_ptr<Unit> unit;
    Player* player = nullptr;             // scene object "Player"
    Server* server = nullptr;             // scene object "Server"
    ServerAction* serverAction = nullptr; // scene object "ServerAction"
    ObjectRef canvas;                     // scene object "Canvas": hit popups go under it
    TileGrid* map = nullptr;              // the grid of the scene object "Map"
    TMXImporter* importer = nullptr;      // the map's importer (terrain of the path cells)
    float t = 0;
    std::int32_t pathIndex = 0;
    LineRenderer* movingPath = nullptr; // on the first child
    std::int32_t movingStep = 0;
    std::int32_t posStep = 0;
    bool pendingToMove = false;
    bool isSelected = true;
    bool isOccupyDestination = false;
    std::shared_ptr<HQ> capturingHQ;
    /// The name of the unit's picture shown ("" while the template's counter shows).
    std::string picture;
    /// Effect templates (the world map's own, beside the battle stage's of the same names).
    std::string muzzleFlashTemplate = "worldmap/MuzzleFlash";
    std::string hitExplosionTemplate = "worldmap/hit_explosion";
    std::string popupTextTemplate = "worldmap/PopupText";

    /// Stores the unit and computes movingStep.
    void setUnit(std::shared_ptr<Unit> u);
    /// Ticks per straight step on terrain of factor 1 at the unit's speed.
    std::int32_t calMovingStep() const;
    /// The player's currentPickingUnitObject = this object.
    void onPick();
    void startMoving();
    void updatePath();
    /// A muzzle flash at the shooting point "cpos0".
    void startAttack();
    /// A hit explosion and a popup with the result. Effects are capped: at most
    /// `worldmap.maxEffectsPerUnit` live on one unit and `worldmap.maxEffects` on the whole map
    /// (ServerAction's count); past either, the oldest go.
    void startHit(int result);
    /// Sends the move order for the grid cell (x, y) to the server (1: capture the HQ there).
    void moveTo(int x, int y, int occupyDestination);
    void setPendingToMove() { pendingToMove = true; }
    void startCapturing();
    /// Stops a walk under way and puts the object on the centre of the grid cell; a capture tick
    /// that runs goes on.
    void standAt(const Vec3i& cell);
    /// One movement tick (repeating call).
    void updatePosition();
    /// One capture tick (repeating call).
    void updateOccupationTime();
    /// Whether the movement tick or the capture tick is running.
    bool isWalking() const { return walking_; }
    bool isCapturingTick() const { return capturingTick_; }

    /// The first unit object, in creation order and active in the hierarchy, whose unit has that
    /// card_id; null if none. An index kept by setUnit: no scan of the scene.
    static WorldWapUnitObject* findByCardId(int cardId);

    WorldWapUnitObject();
    ~WorldWapUnitObject() override;
    void awake() override;
    void onDestroy() override;
    static void describe(Fields<WorldWapUnitObject>& f);

private:
    void index(bool on);
    void keepEffect(GameObject& effect);
    ObjectCap effects_;
    std::uint64_t sequence_;           // creation order, for findByCardId
    bool indexed_ = false;
    void stopAllRepeating();
    void restartCaptureTick();
    bool walking_ = false;
    bool capturingTick_ = false;
    bool hasWalked_ = false;           // a move has been started on this object
    bool negativeFlexLogged_ = false;  // a tile with a negative flex_lv has been reported
    bool captureOutlastsMove_ = false; // the running capture survives the next move start
    double captureInterval_ = 0.015;   // seconds between the capture ticks that run
};

} // namespace gv
