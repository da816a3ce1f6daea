/*
 * Moves and zooms the camera from touches and the mouse wheel, and carries out the deploy and move
 * orders of the panel buttons. update turns input into targets: a drag sets the camera at once and
 * writes the same place to cameraFollowPosition, while pinch and wheel change cameraFollowZoom;
 * lateUpdate then eases the camera toward both, within the limits of keptOnMap. A move takes
 * several calls: moveUnitOnMap marks the selected units, a tap in MapPointChecker stores the
 * target on the Player, and confirmMoving, confirmOccupation or cancelMoving ends it.
 */
#include "worldmap/input/PlayerAction.hpp"

#include "assets/DB.hpp"
#include "platform/components/camera.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "worldmap/input/MapPointChecker.hpp"
#include "worldmap/map/TMXImporter.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/model/Server.hpp"
#include "worldmap/model/Unit.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"
#include "worldmap/ui/ListViewItem.hpp"
#include "worldmap/units/WorldWapUnitObject.hpp"

#include <algorithm>
#include <cmath>

namespace gv {

bool PlayerAction::isMoving = false;

namespace {

template <class T>
T* behaviourOf(std::string_view objectName) {
    GameObject* obj = find(objectName);
    return obj ? obj->getComponent<T>() : nullptr;
}

float distance(Vec2 a, Vec2 b) { return glm::length(a - b); }

} // namespace

bool PlayerAction::isPointerOverUIObject(Vec2 pos) { return UISystem::isPointOverElement(pos); }

void PlayerAction::start() {
    player = behaviourOf<Player>("Player");
    server = behaviourOf<Server>("Server");
    clientSocketHandler = ClientSocketHandler::Instance();
    camera = Camera::main();
    if (!map) map = find("Map");
    if (!camera) throw GameError("PlayerAction: no main camera");
    // orthographicSize is half the view's height: a size of 5 gives cameraH 10 and a first follow
    // point at (0, -5).
    cameraH = 2 * camera->orthographicSize;
    cameraFollowPosition = {0, -cameraH * 0.5f, 0};
    cameraFollowZoom = MIN_ZOOM;
    // Stays false when start throws for lack of a camera, so lateUpdate does not follow targets
    // that were not set.
    followReady_ = true;
}

float PlayerAction::touchSlopPixels() {
    return 8.0f * static_cast<float>(Engine::current().settings().number("view.dpi") / kDefaultDpi);
}

bool PlayerAction::mapBounds(Vec4& b) const {
    GameObject* m = map.get();
    const TMXImporter* tmx = m ? m->getComponent<TMXImporter>() : nullptr;
    if (!tmx || !tmx->tilemap || tmx->getMapSizeX() < 1 || tmx->getMapSizeY() < 1) return false;
    // The corner cells' centres, and half a cell beyond them.
    const Vec3 a = tmx->tilemap->getCellCenterWorld({0, 0, 0});
    // The far corner is (1 - sizeY, 1 - sizeX) because x runs over the map's Y size and both count
    // down from 0. The min and max below hold whichever way the grid lays its cells out in the
    // world.
    const Vec3 c = tmx->tilemap->getCellCenterWorld({1 - tmx->getMapSizeY(), 1 - tmx->getMapSizeX(), 0});
    const Vec2 half = tmx->tilemap->cellSize * 0.5f;
    b = {std::min(a.x, c.x) - half.x, std::min(a.y, c.y) - half.y, std::max(a.x, c.x) + half.x, std::max(a.y, c.y) + half.y};
    return true;
}

Vec3 PlayerAction::keptOnMap(Vec3 p, float size) const {
    Vec4 b;
    if (!camera || !mapBounds(b)) return p;
    const float halfH = size, halfW = size * camera->aspect();
    // With edges 0 and 20 and a half view of 5, v is held to 5..15; with edges 0 and 8 the result
    // is the middle, 4. The size test also keeps the lower bound from passing the upper one, which
    // std::clamp does not allow.
    const auto keep = [](float v, float lo, float hi, float half) {
        return hi - lo >= 2 * half ? std::clamp(v, lo + half, hi - half) : (lo + hi) * 0.5f;
    };
    p.x = keep(p.x, b.x, b.z, halfW);
    p.y = keep(p.y, b.y, b.w, halfH);
    return p;
}

void PlayerAction::drag(const Touch& touch) {
    const Vec2 pos = touch.position;
    // The first call of a drag only records the press and the world point under it; the camera
    // moves from the second call on.
    if (!dragging_) {
        dragging_ = true;
        pressAt_ = pos;
        anchor_ = camera->screenToWorldPoint({pos.x, pos.y, 0});
        return;
    }
    const Vec2 d = pos - pressAt_;
    // The slop decides only whether the touch counts as a drag; the camera follows smaller moves
    // too.
    if (glm::dot(d, d) > touchSlopPixels() * touchSlopPixels()) isMoving = true;
    // The camera goes where the anchor is under the pointer, for the size it has now (a zoom may
    // still be easing): a pixel off the view's centre is 2 * size / height world units off it.
    const Vec2 view = camera->viewSizePixels();
    if (view.y <= 0) return;
    // At size 5 and a view 1000 pixels high a pixel is 0.01 units, so a pointer 100 pixels right
    // of the centre puts the camera 1 unit left of the anchor.
    const float perPixel = 2 * camera->orthographicSize / view.y;
    const Vec2 off = (pos - view * 0.5f) * perPixel;
    Transform& t = camera->transform();
    const Vec3 at = keptOnMap({anchor_.x - off.x, anchor_.y - off.y, t.position().z}, camera->orthographicSize);
    t.setPosition(at);
    // The follow target moves along, so the easing does not pull the camera back once the finger
    // lifts.
    cameraFollowPosition = {at.x, at.y, cameraFollowPosition.z};
}

void PlayerAction::update() {
    const Input& input = Engine::current().input();
    const int count = input.touchCount();
    Vec2 pos = lastPosition;
    if (count == 1) {
        pos = input.getTouch(0).position;
        lastPosition = pos;
    }
    if (const float scroll = input.scrollDelta(); scroll != 0) wheelZoom(scroll, input.mousePosition());

    if (count == 1) {
        isZooming = false;
        const Touch& touch = input.getTouch(0);
        const bool ends = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
        // A touch that began on a panel belongs to the panel; one on the map drags it, also when
        // it passes over a panel on its way.
        if (touch.phase == TouchPhase::Began) touchOnPanel_ = isPointerOverUIObject(pos);
        if (touchOnPanel_) {
            if (ends) touchOnPanel_ = false;
            return;
        }
        if (camera) drag(touch);
        if (ends) {
            dragging_ = false;
            isMoving = false; // the tap test of this frame has run already
        }
        return;
    }
    // Fingers lifted or added: a drag that goes on with one finger starts again where it is.
    dragging_ = false;
    touchOnPanel_ = false;
    if (isPointerOverUIObject(pos)) return;
    if (count == 2) {
        const Touch& a = input.getTouch(0);
        const Touch& b = input.getTouch(1);
        // touchDistance is taken once, when the pinch starts, so the ratio is measured against the
        // start and not the last frame. Fingers going from 200 to 240 pixels apart give 1.2 and a
        // factor of 0.975: a zoom of 10 becomes 9.75, and shrinks again on further frames in which
        // the second finger moves.
        if (isZooming) {
            if (b.phase == TouchPhase::Moved && touchDistance > 0) {
                const float ratio = distance(a.position, b.position) / touchDistance;
                const float factor = ratio > 1 ? 0.975f : (ratio < 1 ? 1.025f : 1.0f);
                cameraFollowZoom = std::clamp(cameraFollowZoom * factor, MIN_ZOOM, MAX_ZOOM);
                Log::debug(formatNumber(ratio) + " " + formatNumber(cameraFollowZoom));
            }
            return;
        }
        touchDistance = distance(a.position, b.position);
        isZooming = true;
        return;
    }
    isZooming = false;
    isMoving = false;
}

void PlayerAction::wheelZoom(float notches, Vec2 pointer) {
    // The desktop mouse wheel zooms within the pinch's limits, about the point under the pointer:
    // that world point stays under the pointer once the camera has reached its targets (unless the
    // map's edge holds the camera back). With an orthographic size z the view is 2z world units
    // high, so a pixel off the view's centre is 2z / height world units off the camera.
    if (!camera || isPointerOverUIObject(pointer)) return;
    const float before = cameraFollowZoom;
    // One notch at zoom 10 gives 9. In a view 1000 pixels high, shift is then 2 * 1 / 1000 =
    // 0.002, so a pointer 100 pixels right of the centre moves the target 0.2 right. Taking the
    // difference after the clamp makes the shift 0 at a zoom limit.
    cameraFollowZoom = std::clamp(before * std::pow(0.9f, notches), MIN_ZOOM, MAX_ZOOM);
    const Vec2 view = camera->viewSizePixels();
    if (view.y <= 0) return;
    const Vec2 offset = pointer - view * 0.5f;
    const float shift = 2 * (before - cameraFollowZoom) / view.y;
    cameraFollowPosition.x += offset.x * shift;
    cameraFollowPosition.y += offset.y * shift;
    cameraFollowPosition = keptOnMap(cameraFollowPosition, cameraFollowZoom);
}

void PlayerAction::lateUpdate() {
    if (!followReady_ || !camera) return;
    const float dt = Time::deltaTime();
    // The cap of 1 prevents overshoot on long frames: at dt 0.1 half the remaining gap closes, at
    // 0.2 or more all of it.
    const float kz = std::min(1.0f, 5 * dt);
    camera->orthographicSize += (cameraFollowZoom - camera->orthographicSize) * kz;
    Transform& t = camera->transform();
    const Vec3 p = t.position();
    if (dragging_) {
        // The finger holds the map: only the map's edge moves the camera, as the zoom changes.
        t.setPosition(keptOnMap(p, camera->orthographicSize));
        return;
    }
    // The target is clamped for the zoom it aims at, the eased position below for the size of this
    // frame; the two differ while the zoom is still easing.
    cameraFollowPosition = keptOnMap(cameraFollowPosition, cameraFollowZoom);
    const float kp = std::min(1.0f, 3 * dt);
    const Vec3 eased{p.x + (cameraFollowPosition.x - p.x) * kp, p.y + (cameraFollowPosition.y - p.y) * kp, p.z};
    t.setPosition(keptOnMap(eased, camera->orthographicSize));
}

void PlayerAction::deployUnitOnMap() {
    if (!player || !server) throw GameError("PlayerAction: no Player or Server");
    const auto idx = player->currentPickingUnitIndex;
    if (idx < 0) throw GameError("deploy: no card chosen");
    if (static_cast<std::size_t>(idx) >= player->allUnits.size())
        throw GameError("deploy: no card at index " + std::to_string(idx) + " (" +
                        std::to_string(player->allUnits.size()) + " cards)");
    std::shared_ptr<Unit> unit = player->allUnits[static_cast<std::size_t>(idx)];
    // The server's list holds each unit once: a card already there is not added again.
    if (!containsUnit(server->allUnitsInServer, *unit)) server->allUnitsInServer.push_back(unit);
    if (checkIfUnitOnMap(*unit)) return;
    Log::info("PlayerAction: deploy card " + std::to_string(idx));
    GameObject* mapObj = map.get();
    auto* checker = mapObj ? mapObj->getComponent<MapPointChecker>() : nullptr;
    if (!checker || !checker->map) throw GameError("deploy: no map with a MapPointChecker");
    const Vec3i cell = checker->currentPickingLocation;
    const Vec3 position = checker->map->getCellCenterWorld(cell);
    GameObject& obj = instantiate("worldMap_unit", position, Quat(1, 0, 0, 0));
    Log::info("PlayerAction: deploy at (" + formatNumber(position.x) + ", " + formatNumber(position.y) + ", " +
              formatNumber(position.z) + ")");
    unit->isPlayerUnit = true;
    unit->currentXPos = cell.x;
    unit->currentYPos = cell.y;
    auto* unitObject = obj.getComponent<WorldWapUnitObject>();
    if (!unitObject) throw GameError("worldMap_unit has no WorldWapUnitObject");
    unitObject->setUnit(unit);
    obj.transform().setLocalScale(Vec3(1));
    obj.transform().translate({0, 0, -1});
    auto sprite = DB::readSprite(unit->card_no, 200);
    if (auto* sr = obj.getComponent<SpriteRenderer>()) sr->sprite = sprite;
    unitObject->picture = unit->card_no;
    // The handler may have registered after start, so it is looked up again when null. The message
    // swaps and negates the cell, as with HQ locations: (-5, -3) is sent as 3, 5.
    if (clientSocketHandler || (clientSocketHandler = ClientSocketHandler::Instance()))
        clientSocketHandler->onDeployUnit(unit->card_id, -cell.y, -cell.x);
}

void PlayerAction::moveUnitOnMap() {
    if (!player) return;
    bool any = false;
    for (auto* obj : player->currentPickingUnitObjects)
        if (obj && obj->isSelected) {
            obj->setPendingToMove();
            any = true;
        }
    // isPickMoving makes MapPointChecker's next pick keep the list of units; with nothing selected
    // it stays as it was.
    if (any) player->isPickMoving = true;
}

// Calls moveTo on the pending units with the cell that the choosing tap stored on the Player.
// Clearing pendingToMove makes a second confirm do nothing until units are marked again.
void PlayerAction::confirm(int occupy) {
    if (!player) return;
    const Vec3i target = player->currentPickingLocation;
    for (auto* obj : player->currentPickingUnitObjects)
        if (obj && obj->pendingToMove) {
            obj->moveTo(target.x, target.y, occupy);
            obj->isOccupyDestination = occupy == 1;
            obj->pendingToMove = false;
        }
}

void PlayerAction::confirmMoving() { confirm(0); }
void PlayerAction::confirmOccupation() { confirm(1); }

void PlayerAction::cancelMoving() {
    if (!player) return;
    // With the marks gone, a later confirm finds no unit to move.
    for (auto* obj : player->currentPickingUnitObjects)
        if (obj) obj->pendingToMove = false;
}

void PlayerAction::toggleUnit(ListViewUnitItem& item) { item.toggle(); }

bool PlayerAction::checkIfUnitOnMap(const Unit& unit) const {
    // Compares card_id and not object identity, so two Unit objects for the same card count as
    // one; only objects tagged "unit" are looked at.
    for (GameObject* obj : findWithTag("unit"))
        if (auto* uo = obj->getComponent<WorldWapUnitObject>())
            if (uo->unit && uo->unit->card_id == unit.card_id) return true;
    return false;
}

void PlayerAction::describe(Fields<PlayerAction>& f) {
    f.add("map", &PlayerAction::map);
    f.method("deployUnitOnMap", &PlayerAction::deployUnitOnMap)
        .method("moveUnitOnMap", &PlayerAction::moveUnitOnMap)
        .method("confirmMoving", &PlayerAction::confirmMoving)
        .method("confirmOccupation", &PlayerAction::confirmOccupation)
        .method("cancelMoving", &PlayerAction::cancelMoving);
}

} // namespace gv
