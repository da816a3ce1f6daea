#pragma once
// The player's hands on the world map: one finger drags the camera, two fingers pinch to zoom (the
// mouse wheel zooms too), and the operations that the panels' buttons call to deploy a card,
// prepare, confirm or cancel a move, and capture an HQ.
//
// Order in the scene: the map object with MapPointChecker comes before PlayerAction, so that in the
// frame where a drag's finger lifts the tap test still sees isMoving.
#include "platform/core/registry.hpp"

namespace gv {

class Camera;
class ClientSocketHandler;
class Player;
class Server;
class Unit;
class ListViewUnitItem;

class PlayerAction : public Behaviour {
public:
    static constexpr float MAXMOVINGSPEED = 2;
    static constexpr float MIN_ZOOM = 5;
    static constexpr float MAX_ZOOM = 20;

    ClientSocketHandler* clientSocketHandler = nullptr;
    Player* player = nullptr;
    Server* server = nullptr;
    /// A one-finger drag is panning the camera; taps are ignored while it is true.
    static bool isMoving;
    /// The world map's grid object (with MapPointChecker and TMXImporter).
    ObjectRef map;
    Camera* camera = nullptr;
    bool isZooming = false;
    float touchDistance = 0;
    Vec2 lastPosition{0};
    float cameraH = 0;
    Vec3 cameraFollowPosition{0};
    float cameraFollowZoom = MIN_ZOOM;

    void deployUnitOnMap();
    void moveUnitOnMap();
    void confirmMoving();
    void confirmOccupation();
    void cancelMoving();
    void toggleUnit(ListViewUnitItem& item);
    bool checkIfUnitOnMap(const Unit& unit) const;
    static bool isPointerOverUIObject(Vec2 pos);

    void start() override;
    void update() override;
    /// The camera follow: eases the camera toward cameraFollowPosition (x, y) at 3 / s and its
    /// orthographic size toward cameraFollowZoom at 5 / s, never past either.
    void lateUpdate() override;
    static void describe(Fields<PlayerAction>& f);

private:
    /// Mouse-wheel zoom about the pointer (desktop; the pinch stays as it is).
    void wheelZoom(float notches, Vec2 pointer);
    void confirm(int occupy);
    bool followReady_ = false;
};

} // namespace gv
