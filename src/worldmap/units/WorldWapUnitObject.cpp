#include "worldmap/units/WorldWapUnitObject.hpp"

#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/text.hpp"
#include "worldmap/map/TMXImporter.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/model/Server.hpp"
#include "worldmap/units/ServerAction.hpp"
#include "worldmap/model/Unit.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"
#include "worldmap/net/LinkLimits.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <limits>

namespace gv {

namespace {

template <class T>
T* behaviourOf(std::string_view objectName) {
    GameObject* obj = find(objectName);
    return obj ? obj->getComponent<T>() : nullptr;
}

// Unit objects by the card_id of their unit, each list in creation order (frame thread only).
std::unordered_map<int, std::vector<WorldWapUnitObject*>>& byCardId() {
    static std::unordered_map<int, std::vector<WorldWapUnitObject*>> index;
    return index;
}
std::uint64_t gNextSequence = 0;

} // namespace

WorldWapUnitObject::WorldWapUnitObject() : sequence_(gNextSequence++) {}

WorldWapUnitObject::~WorldWapUnitObject() { index(false); }

void WorldWapUnitObject::onDestroy() { index(false); }

void WorldWapUnitObject::index(bool on) {
    if (indexed_ == on || !unit) return;
    auto& all = byCardId();
    if (on) {
        auto& list = all[unit->card_id];
        const auto at = std::find_if(list.rbegin(), list.rend(), [this](auto* o) { return o->sequence_ < sequence_; });
        list.insert(at.base(), this);
    } else if (auto it = all.find(unit->card_id); it != all.end()) {
        std::erase(it->second, this);
        if (it->second.empty()) all.erase(it);
    }
    indexed_ = on;
}

WorldWapUnitObject* WorldWapUnitObject::findByCardId(int cardId) {
    const auto& all = byCardId();
    const auto it = all.find(cardId);
    if (it == all.end()) return nullptr;
    for (auto* o : it->second)
        if (o->gameObject().activeInHierarchy()) return o;
    return nullptr;
}

void WorldWapUnitObject::awake() {
    player = behaviourOf<Player>("Player");
    server = behaviourOf<Server>("Server");
    serverAction = behaviourOf<ServerAction>("ServerAction");
    effects_.setLimit(static_cast<std::size_t>(Engine::current().settings().number("worldmap.maxEffectsPerUnit")));
    canvas = find("Canvas");
    if (GameObject* m = find("Map")) {
        map = m->getComponentInChildren<TileGrid>();
        importer = m->getComponent<TMXImporter>();
    }
    if (Transform* first = transform().child(0)) movingPath = first->gameObject().getComponent<LineRenderer>();
}

void WorldWapUnitObject::setUnit(std::shared_ptr<Unit> u) {
    index(false);
    unit = std::move(u);
    index(true);
    movingStep = calMovingStep();
}

std::int32_t WorldWapUnitObject::calMovingStep() const {
    if (!unit || !(unit->speed > 0)) return 0;
    const float perTick = unit->speed * 1000.0f / static_cast<float>(TILE_LENGTH) / 3600.0f;
    const float steps = 1.0f / perTick * 100.0f;
    if (!(steps < static_cast<float>(std::numeric_limits<std::int32_t>::max())))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(steps);
}

void WorldWapUnitObject::onPick() {
    if (player) player->currentPickingUnitObject = this;
}

void WorldWapUnitObject::stopAllRepeating() {
    cancelInvoke();
    walking_ = false;
    capturingTick_ = false;
}

void WorldWapUnitObject::startMoving() {
    pathIndex = 0;
    if (unit) unit->currentPathIndex = 0;
    // A unit that the server reports as capturing keeps its capture tick through a move start: the
    // unit list starts both, the capture first, and the move would otherwise end it at once. Only
    // that one move: a later move order takes the unit away and ends the capture.
    const bool keepCapture = capturingTick_ && captureOutlastsMove_ && unit && unit->isCapturing;
    captureOutlastsMove_ = false;
    hasWalked_ = true;
    stopAllRepeating();
    capturingHQ = nullptr;
    if (keepCapture) restartCaptureTick();
    if (!unit) throw GameError(gameObject().name + ": startMoving without a unit");
    // A unit without a speed has no step count: it stays where it is.
    if (!(unit->speed > 0)) {
        Log::info("WorldWapUnitObject: unit " + std::to_string(unit->card_id) + " has no speed and does not move");
        return;
    }
    const double interval = server ? server->updateSpeed : 0.015;
    walking_ = true;
    invokeRepeating([this] { updatePosition(); }, 0, interval);
}

void WorldWapUnitObject::updatePosition() {
    if (!unit) return;
    const std::vector<Vec3i>& P = unit->pathPoint;
    const auto n = static_cast<std::int32_t>(P.size());
    if (pathIndex >= n - 1) {
        // The walk ends here. A capture tick that runs already (a unit the server reports as
        // capturing gets its capture started beside its move) goes on: the arrival does not end it.
        const bool capturing = capturingTick_;
        stopAllRepeating();
        if (capturing) restartCaptureTick();
        if (isOccupyDestination) startCapturing();
        return;
    }
    if (!map) throw GameError(gameObject().name + ": no map grid to walk on");
    const Vec3i from = P[static_cast<std::size_t>(pathIndex)];
    const Vec3i to = P[static_cast<std::size_t>(pathIndex + 1)];
    Vec3 A = map->getCellCenterWorld(from);
    Vec3 B = map->getCellCenterWorld(to);
    A.z = -1;
    B.z = -1;
    transform().setPosition(A + (B - A) * std::clamp(t, 0.0f, 1.0f));
    // A path cell without a tile has no terrain factor; it is walked as plain ground (factor 1).
    std::int32_t flex = 1;
    if (importer)
        if (TileProperties* props = importer->GetTilePropertiesByCoord(to)) flex = props->flex_lv;
    if (flex < 0) {
        // A negative factor would never reach the end of the step: it is walked like 0 (at once).
        if (!negativeFlexLogged_)
            Log::error("WorldWapUnitObject: map cell (" + formatInt(to.x) + ", " + formatInt(to.y) +
                       ") has the movement factor flex_lv " + formatInt(flex) + "; walked as 0");
        negativeFlexLogged_ = true;
        flex = 0;
    }
    const float d = (from.x != to.x && from.y != to.y) ? 1.414f : 1.0f;
    // The product in 64 bits: a very slow unit's step count times the terrain factor may pass the
    // 32-bit range.
    const float F = d * static_cast<float>(static_cast<std::int64_t>(movingStep) * flex);
    t = t + 1.0f / F;
    const std::int32_t oldPosStep = posStep;
    posStep = oldPosStep + 1;
    if (static_cast<float>(oldPosStep) == std::trunc(F)) {
        posStep = 0;
        t = 0;
        ++pathIndex;
        ++unit->currentPathIndex;
        updatePath();
    }
    if (movingPath && !movingPath->positions.empty()) movingPath->positions[0] = transform().position();
}

void WorldWapUnitObject::updatePath() {
    if (!unit || unit->pathPoint.empty() || !movingPath) return;
    const std::vector<Vec3i>& P = unit->pathPoint;
    const auto n = static_cast<std::int32_t>(P.size());
    const std::int32_t from = std::clamp(unit->currentPathIndex, 0, n);
    movingPath->gameObject().setActive(from != n);
    std::vector<Vec3> points;
    points.reserve(static_cast<std::size_t>(n - from));
    for (std::int32_t i = from; i < n; ++i) {
        Vec3 p = map ? map->getCellCenterWorld(P[static_cast<std::size_t>(i)]) : Vec3(0);
        p.z = -1;
        points.push_back(p);
    }
    movingPath->setPositions(std::move(points));
}

void WorldWapUnitObject::keepEffect(GameObject& effect) {
    effects_.add(effect);
    if (serverAction) serverAction->effects.add(effect);
}

void WorldWapUnitObject::startAttack() {
    Transform* muzzle = transform().find("cpos0");
    if (!muzzle) return;
    GameObject& flash = instantiate(muzzleFlashTemplate, muzzle->position(), eulerToQuat({0, -90, 0}));
    keepEffect(flash);
    flash.transform().setLocalScale(flash.transform().localScale() * 0.1f);
}

void WorldWapUnitObject::startHit(int result) {
    GameObject& boom = instantiate(hitExplosionTemplate, transform().position(), Quat(1, 0, 0, 0));
    keepEffect(boom);
    boom.transform().setLocalScale(Vec3(1));
    boom.transform().translate({0, 0, -1});

    GameObject& popup = instantiate(popupTextTemplate);
    keepEffect(popup);
    if (auto* c = popup.getComponent<Canvas>()) c->sortingOrder = 1;
    popup.transform().setLocalScale(popup.transform().localScale() * 0.3f);
    Transform* label = popup.transform().find("Text");
    if (!label) throw GameError(popupTextTemplate + " has no child \"Text\"");
    if (auto* text = label->gameObject().getComponent<Text>()) text->text = formatInt(result);
    else if (auto* mesh = label->gameObject().getComponent<TextMesh>()) mesh->text = formatInt(result);
    if (GameObject* c = canvas.get()) popup.transform().setParent(&c->transform(), false);
    const Vec3 here = transform().position();
    const float dx = Random::range(-0.2f, 0.2f);
    const float dy = Random::range(-0.2f, 0.2f);
    popup.transform().setPosition({here.x + dx, here.y + dy, 0});
}

void WorldWapUnitObject::moveTo(int x, int y, int occupyDestination) {
    if (unit)
        if (ClientSocketHandler* h = ClientSocketHandler::Instance())
            h->onMoveUnit(unit->card_id, -y, -x, occupyDestination);
    pendingToMove = false;
}

void WorldWapUnitObject::startCapturing() {
    // One capture tick per object: a second start while it runs would count the HQ down twice.
    if (capturingTick_) return;
    // Started for a unit that the unit list reports as capturing on its way: the move that the
    // same list starts next does not end it.
    captureOutlastsMove_ = !hasWalked_ && unit && unit->isCapturing && !unit->pathPoint.empty();
    captureInterval_ = server ? server->updateSpeed : 0.015;
    capturingTick_ = true;
    invokeRepeating([this] { updateOccupationTime(); }, 0, captureInterval_);
}

void WorldWapUnitObject::standAt(const Vec3i& cell) {
    if (walking_) {
        const bool capturing = capturingTick_;
        stopAllRepeating();
        if (capturing) restartCaptureTick();
    }
    if (!map) return;
    Vec3 p = map->getCellCenterWorld(cell);
    p.z = transform().position().z;
    transform().setPosition(p);
}

void WorldWapUnitObject::restartCaptureTick() {
    capturingTick_ = true;
    invokeRepeating([this] { updateOccupationTime(); }, captureInterval_, captureInterval_);
}

void WorldWapUnitObject::updateOccupationTime() {
    if (!unit) return;
    if (!capturingHQ) {
        const Vec2i cell = unit->getRealPosition();
        if (serverAction) capturingHQ = serverAction->getHQbyCoord(cell.x, cell.y);
        else if (importer) capturingHQ = importer->getHQbyCoord(cell.x, cell.y);
        if (!capturingHQ) return;
    }
    std::shared_ptr<HQ> hq = capturingHQ;
    const int playerSide = player ? player->side : 0;
    const bool ownSide = static_cast<int>(hq->occupied.load()) == playerSide;
    if (ownSide) stopAllRepeating();
    // Each tick counts the time it stands for, so a capture takes as long at any update speed.
    hq->beingCaptured(captureInterval_);
    // The tick that took the last points is the last one (the HQ's count has started over).
    if (!hq->isBeingCapturing) stopAllRepeating();
}

void WorldWapUnitObject::describe(Fields<WorldWapUnitObject>& f) {
    f.add("isSelected", &WorldWapUnitObject::isSelected)
        .add("muzzleFlashTemplate", &WorldWapUnitObject::muzzleFlashTemplate)
        .add("hitExplosionTemplate", &WorldWapUnitObject::hitExplosionTemplate)
        .add("popupTextTemplate", &WorldWapUnitObject::popupTextTemplate);
    f.method("onPick", &WorldWapUnitObject::onPick)
        .method("startMoving", &WorldWapUnitObject::startMoving)
        .method("updatePath", &WorldWapUnitObject::updatePath)
        .method("startAttack", &WorldWapUnitObject::startAttack)
        .method("setPendingToMove", &WorldWapUnitObject::setPendingToMove)
        .method("startCapturing", &WorldWapUnitObject::startCapturing);
}

} // namespace gv
