#pragma once
// Taps on the world map: picks the cell and the units under the tap, marks the cell with the
// arrow, tells the host ("CurrentPickingLocation:(x, y, z)") and opens the panel that fits.
// A touch whose pointer went farther than the touch slop from its press (PlayerAction::
// touchSlopPixels) is a drag, never a tap, also when it came back or paused before its release.
// On the grid object "Map" (beside TMXImporter).
#include "platform/core/registry.hpp"

namespace gv {

class CanvasControl;
class Player;
class TileGrid;
class TMXImporter;

class MapPointChecker : public Behaviour {
public:
    /// The pick marker; set with the scene.
    ObjectRef arrow;
    /// The object carrying the panel switcher; set with the scene.
    ObjectRef canvasControl;
    /// The object carrying the Player; set with the scene.
    ObjectRef player;
    /// The map's UI canvas (its CanvasControl opens the move panel); set with the scene.
    ObjectRef canvas;
    Vec3i currentPickingLocation{0};
    TileGrid* map = nullptr;
    Vec2 touchPos{0};

    Vec3i getPickingLocation() const { return currentPickingLocation; }
    static bool isPointerOverUIObject(Vec2 pos);
    /// Handles a tap that ended at the screen point (steps after the touch tests).
    void pick(Vec2 screenPoint);
    /// Clamps a cell into the map's layer.
    Vec3i clampToMap(Vec3i cell) const;
    /// The message for a picked cell: "CurrentPickingLocation:(x, y, z)".
    static std::string pickingMessage(const Vec3i& cell);

    void awake() override;
    void update() override;
    static void describe(Fields<MapPointChecker>& f);

private:
    CanvasControl& controls() const;
    Player& thePlayer() const;
    TMXImporter* importer() const;
    bool touchBeganOverUI_ = false;
    bool pinched_ = false;
    bool dragged_ = false; // the touch went beyond the slop from where it went down
    Vec2 pressAt_{0};
};

} // namespace gv
