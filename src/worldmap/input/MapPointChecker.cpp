/*
 * Turns a finished one-finger touch on the map into a pick. update follows the touch from press to
 * release and drops those that began on the UI, dragged, pinched or ended over a panel; what
 * remains goes to pick, which casts a ray, sorts the hit units into the Player's two lists,
 * matches the cell against the HQs and opens panels. The picked cell is shared two ways:
 * PlayerAction deploys at this object's currentPickingLocation, while a pending move takes its
 * target from the Player's copy.
 */
#include "worldmap/input/MapPointChecker.hpp"

#include "platform/components/camera.hpp"
#include "platform/components/physics.hpp"
#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "worldmap/bridge/WW_AndroidCommunicator.hpp"
#include "worldmap/input/PlayerAction.hpp"
#include "worldmap/map/TMXImporter.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/model/Unit.hpp"
#include "worldmap/ui/CanvasControl.hpp"
#include "worldmap/units/WorldWapUnitObject.hpp"

namespace gv {

bool MapPointChecker::isPointerOverUIObject(Vec2 pos) { return UISystem::isPointOverElement(pos); }

std::string MapPointChecker::pickingMessage(const Vec3i& c) {
    return "CurrentPickingLocation:(" + formatInt(c.x) + ", " + formatInt(c.y) + ", " + formatInt(c.z) + ")";
}

void MapPointChecker::awake() {
    // The first child subtree with a TileGrid wins; the assignment inside the condition leaves
    // `map` null when none has one, and the object's own grid is tried next.
    for (Transform* child : transform().children())
        if ((map = child->gameObject().getComponentInChildren<TileGrid>())) break;
    if (!map) map = gameObject().getComponent<TileGrid>();
}

TMXImporter* MapPointChecker::importer() const { return gameObject().getComponent<TMXImporter>(); }

CanvasControl& MapPointChecker::controls() const {
    GameObject* obj = canvasControl.get();
    auto* cc = obj ? obj->getComponent<CanvasControl>() : nullptr;
    if (!cc) throw GameError("MapPointChecker: canvasControl names no object with a CanvasControl");
    return *cc;
}

Player& MapPointChecker::thePlayer() const {
    GameObject* obj = player.get();
    auto* p = obj ? obj->getComponent<Player>() : nullptr;
    if (!p) throw GameError("MapPointChecker: player names no object with a Player");
    return *p;
}

// Cells run from 0 downwards, x over the map's Y size and y over its X size. With sizeX 10 and
// sizeY 6 the range is x -5..0 and y -9..0, so (-6, 3) becomes (-5, 0).
Vec3i MapPointChecker::clampToMap(Vec3i c) const {
    const TMXImporter* tmx = importer();
    const int sizeX = tmx ? tmx->getMapSizeX() : 0;
    const int sizeY = tmx ? tmx->getMapSizeY() : 0;
    if (c.x > 0) c.x = 0;
    else if (c.x <= -sizeY) c.x = 1 - sizeY;
    if (c.y > 0) c.y = 0;
    else if (c.y <= -sizeX) c.y = 1 - sizeX;
    return c;
}

void MapPointChecker::update() {
    const Input& input = Engine::current().input();
    // A touch that began on the panels belongs to them, also when the button it released on has
    // hidden its own panel by the time the map sees the release.
    if (input.touchCount() > 0 && input.getTouch(0).phase == TouchPhase::Began) {
        touchBeganOverUI_ = isPointerOverUIObject(input.getTouch(0).position);
        pressAt_ = input.getTouch(0).position;
        dragged_ = false;
    }
    if (input.touchCount() > 0) {
        const Vec2 d = input.getTouch(0).position - pressAt_;
        const float slop = PlayerAction::touchSlopPixels();
        // Compares squared lengths, which needs no root. With a slop of 8, a move of (6, 6) gives
        // 72 > 64 and counts as a drag for the rest of the touch.
        if (glm::dot(d, d) > slop * slop) dragged_ = true;
    }
    // Fingers that pinched are not a tap when the last of them lifts.
    if (input.touchCount() >= 2) pinched_ = true;
    else if (input.touchCount() == 0) pinched_ = false;
    else if (input.getTouch(0).phase == TouchPhase::Began) pinched_ = false;
    if (PlayerAction::isMoving || input.touchCount() == 0) return;
    const Touch& touch = input.getTouch(0);
    touchPos = touch.position;
    if (touch.phase != TouchPhase::Ended) return;
    if (touchBeganOverUI_ || pinched_ || dragged_) {
        touchBeganOverUI_ = false;
        dragged_ = false;
        return;
    }
    // The release point is tested as well, since a touch may begin on the map and end over a
    // panel.
    if (PlayerAction::isMoving || WW_AndroidCommunicator::isTouchingButton || isPointerOverUIObject(touchPos)) return;
    pick(touchPos);
}

void MapPointChecker::pick(Vec2 screenPoint) {
    Camera* cam = Camera::main();
    if (!cam) throw GameError("MapPointChecker: no main camera");
    if (!map) throw GameError("MapPointChecker: no tile grid on the map");
    const std::vector<RaycastHit> hits = Physics::raycastAll(cam->screenPointToRay({screenPoint.x, screenPoint.y, 0}));
    // A tap that hits nothing leaves the open panels, the lists and the last cell as they were.
    if (hits.empty()) return;

    CanvasControl& cc = controls();
    cc.hideUnitPanel();
    cc.hideDeployButton();
    cc.hideDeployUnitGridView();
    cc.disableOccupyButton();
    cc.hideEnemyPanel();

    Player& p = thePlayer();
    // While a move target is being chosen the lists survive, because the units marked by
    // moveUnitOnMap must still be found below and by PlayerAction's confirm.
    if (!p.isPickMoving) {
        p.currentPickingUnitObjects.clear();
        p.currentPickingEnemyObjects.clear();
    }
    p.isPickingUnit = false;
    p.isPickingEnemy = false;
    bool showUnits = false, showEnemies = false;
    const TMXImporter* tmx = importer();
    std::shared_ptr<HQList> hqs = tmx ? tmx->hqList : nullptr;

    for (const RaycastHit& hit : hits) {
        currentPickingLocation = map->worldToCell(hit.point);
        GameObject& obj = hit.gameObject();
        if (obj.tag == "unit") {
            WorldWapUnitObject* uo = nullptr;
            // The hit object may be a child of the unit, so the search climbs the parents until a
            // WorldWapUnitObject turns up.
            for (Transform* t = &obj.transform(); t && !uo; t = t->parent())
                uo = t->gameObject().getComponent<WorldWapUnitObject>();
            if (uo && uo->unit) {
                if (uo->unit->isPlayerUnit) {
                    p.currentPickingUnitObjects.push_back(uo);
                    p.isPickingUnit = true;
                    showUnits = true;
                } else {
                    p.currentPickingEnemyObjects.push_back(uo);
                    p.isPickingEnemy = true;
                    showEnemies = true;
                }
            }
        }
        if (hqs) {
            for (const auto& hq : *hqs) {
                // HQ locations have the axes swapped and the signs reversed: an HQ at (3, 5)
                // matches the cell (-5, -3). The test uses the cell before clamping, so a hit
                // beyond the edge does not match an HQ on the edge.
                if (-hq->location.y != currentPickingLocation.x || -hq->location.x != currentPickingLocation.y) continue;
                const auto owner = static_cast<int>(hq->occupied.load());
                if (owner == p.side) {
                    cc.showDeployButton();
                } else {
                    Log::info(owner != 0 ? "Enemy HQ" : "Netural HQ");
                    cc.enableOccupyButton();
                }
            }
        }
        // With several hits the cell is overwritten each time, so the last one stands.
        currentPickingLocation = clampToMap(currentPickingLocation);
        if (GameObject* a = arrow.get()) {
            a->setActive(true); // the marker waits hidden for the first pick
            const Vec3 centre = map->getCellCenterWorld(currentPickingLocation);
            a->transform().setPosition({centre.x, centre.y, a->transform().position().z});
        }
        WW_AndroidCommunicator::sendResultToJava(pickingMessage(currentPickingLocation));
        // A pending unit makes this tap the choice of its target: the cell is stored on the Player
        // for confirm to read, and clearing isPickMoving lets the next tap empty the lists again.
        for (auto* uo : p.currentPickingUnitObjects) {
            if (!uo || !uo->pendingToMove) continue;
            GameObject* c = canvas.get();
            auto* moveControl = c ? c->getComponent<CanvasControl>() : nullptr;
            if (!moveControl) throw GameError("MapPointChecker: canvas has no CanvasControl");
            moveControl->showMovePanel();
            p.currentPickingLocation = currentPickingLocation;
            p.isPickMoving = false;
        }
    }
    if (showUnits) cc.showUnitPanel();
    if (showEnemies) cc.showEnemyPanel();
}

void MapPointChecker::describe(Fields<MapPointChecker>& f) {
    f.add("arrow", &MapPointChecker::arrow)
        .add("canvasControl", &MapPointChecker::canvasControl)
        .add("player", &MapPointChecker::player)
        .add("canvas", &MapPointChecker::canvas);
}

} // namespace gv
