#pragma once
// The player's hands on the world map: one finger drags the map, which stays under the finger (the
// map point under the pointer at the press stays under it, at any frame rate), two fingers pinch to
// zoom (the mouse wheel zooms too, about the point under the pointer), and the operations that the
// panels' buttons call to deploy a card, prepare, confirm or cancel a move, and capture an HQ. The
// camera keeps the map covering the view along each axis where the map is larger than the view
// (centred where it is smaller).
//
// A gesture whose pointer has moved more than the touch slop from its press (touchSlopPixels: 8
// pixels at 160 dpi, scaled with the display's density `view.dpi`) is a drag: isMoving stays set
// until it ends, so its end is never a pick, also after a pause.
//
// Order in the scene: the map object with MapPointChecker comes before PlayerAction, so that in the
// frame where a drag's finger lifts the tap test still sees isMoving.
#include "platform/core/registry.hpp"

namespace gv {

class Camera;
struct Touch;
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
    /// The display density the touch slop of 8 pixels is measured at (`view.dpi` by default).
    static constexpr double kDefaultDpi = 160;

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
    /// The distance in view pixels a pointer may move from its press and still tap: 8 pixels at
    /// 160 dpi, times `view.dpi` / 160 (default 160).
    static float touchSlopPixels();
    /// Keeps a camera position inside the map for an orthographic size (the map covers the view
    /// along each axis where it is larger than the view; it is centred along an axis where not).
    Vec3 keptOnMap(Vec3 position, float orthographicSize) const;

    void start() override;
    void update() override;
    /// The camera follow: eases the camera toward cameraFollowPosition (x, y) at 3 / s and its
    /// orthographic size toward cameraFollowZoom at 5 / s, never past either.
    void lateUpdate() override;
    static void describe(Fields<PlayerAction>& f);

private:
    /// Mouse-wheel zoom about the pointer (desktop; the pinch stays as it is).
    void wheelZoom(float notches, Vec2 pointer);
    /// One finger down at `pos`: the map point under the press follows the pointer.
    void drag(const Touch& touch);
    void confirm(int occupy);
    /// The map's world rectangle (min x, min y, max x, max y); false before the map has loaded.
    bool mapBounds(Vec4& bounds) const;
    bool followReady_ = false;
    bool dragging_ = false;     // one finger is down on the map and drags it
    bool touchOnPanel_ = false; // the finger down went down on a panel: it belongs to the panel
    Vec2 pressAt_{0};       // where it went down, or where the drag began again after a pinch
    Vec3 anchor_{0};        // the map point under the pointer then
};

} // namespace gv
