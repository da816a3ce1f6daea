#include "worldmap/input/PlayerAction.hpp"

#include "assets/DB.hpp"
#include "platform/components/camera.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "worldmap/input/MapPointChecker.hpp"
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
    cameraH = 2 * camera->orthographicSize;
    cameraFollowPosition = {0, -cameraH * 0.5f, 0};
    cameraFollowZoom = MIN_ZOOM;
    followReady_ = true;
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
    if (isPointerOverUIObject(pos)) return;

    if (count == 1) {
        isZooming = false;
        const Touch& touch = input.getTouch(0);
        if (touch.phase == TouchPhase::Moved) {
            const Vec2 d = touch.deltaPosition;
            if (d.x * d.x + d.y * d.y <= 1) return;
            isMoving = true;
            const float dt = Time::deltaTime();
            cameraFollowPosition.x -= d.x * 0.1f * MAXMOVINGSPEED * dt;
            cameraFollowPosition.y -= d.y * 0.1f * MAXMOVINGSPEED * dt;
            return;
        }
    } else if (count == 2) {
        const Touch& a = input.getTouch(0);
        const Touch& b = input.getTouch(1);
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
    } else {
        isZooming = false;
    }
    isMoving = false;
}

void PlayerAction::wheelZoom(float notches, Vec2 pointer) {
    // The desktop mouse wheel zooms within the pinch's limits, about the point under the pointer:
    // that world point stays under the pointer once the camera has reached its targets. With an
    // orthographic size z the view is 2z world units high, so a pixel off the view's centre is
    // 2z / height world units off the camera.
    if (!camera || isPointerOverUIObject(pointer)) return;
    const float before = cameraFollowZoom;
    cameraFollowZoom = std::clamp(before * std::pow(0.9f, notches), MIN_ZOOM, MAX_ZOOM);
    const Vec2 view = camera->viewSizePixels();
    if (view.y <= 0) return;
    const Vec2 offset = pointer - view * 0.5f;
    const float shift = 2 * (before - cameraFollowZoom) / view.y;
    cameraFollowPosition.x += offset.x * shift;
    cameraFollowPosition.y += offset.y * shift;
}

void PlayerAction::lateUpdate() {
    if (!followReady_ || !camera) return;
    const float dt = Time::deltaTime();
    Transform& t = camera->transform();
    const Vec3 p = t.position();
    const float kp = std::min(1.0f, 3 * dt);
    t.setPosition({p.x + (cameraFollowPosition.x - p.x) * kp, p.y + (cameraFollowPosition.y - p.y) * kp, p.z});
    const float kz = std::min(1.0f, 5 * dt);
    camera->orthographicSize += (cameraFollowZoom - camera->orthographicSize) * kz;
}

void PlayerAction::deployUnitOnMap() {
    if (!player || !server) throw GameError("PlayerAction: no Player or Server");
    const auto idx = player->currentPickingUnitIndex;
    if (idx < 0 || static_cast<std::size_t>(idx) >= player->allUnits.size())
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
    if (any) player->isPickMoving = true;
}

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
    for (auto* obj : player->currentPickingUnitObjects)
        if (obj) obj->pendingToMove = false;
}

void PlayerAction::toggleUnit(ListViewUnitItem& item) { item.toggle(); }

bool PlayerAction::checkIfUnitOnMap(const Unit& unit) const {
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
