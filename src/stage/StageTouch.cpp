/*
 * Turns the state of the primary pointer into stage commands and host messages, one pass per
 * update. A press and a long hold share the same ray lookup and arrow placement, and a lookup that
 * finds no tagged object sends nothing. Waking must come before the first update, because it sets
 * the communicator that the press and key branches use.
 */
#include "stage/StageTouch.hpp"

#include "platform/components/camera.hpp"
#include "platform/components/physics.hpp"
#include "platform/core/engine.hpp"
#include "stage/AndroidCommunicator.hpp"

namespace gv {

StageTouch::StageTouch() = default;
StageTouch::~StageTouch() = default;

void StageTouch::awake() {
    if (!own_) own_ = std::make_unique<AndroidCommunicator>();
    uaCommunuicator = own_.get();
}

GameObject* StageTouch::unitUnderPointer() const {
    Camera* cam = Camera::main();
    if (!cam) throw GameError("the stage has no main camera to cast touches from");
    const Vec2 p = Engine::current().input().mousePosition();
    auto hit = Physics::raycast(cam->screenPointToRay({p.x, p.y, 0}));
    if (!hit) return nullptr;
    GameObject& obj = hit->gameObject();
    // Only the object the ray returned is tested, so one with another tag gives null even if a
    // unit lies behind it.
    return obj.tag == "unit" || obj.tag == "enemy" ? &obj : nullptr;
}

void StageTouch::putArrowOver(GameObject& unit) {
    Transform& arrow = require("arrowSprite").transform();
    arrow.setPosition(unit.transform().position());
    arrow.translate({0, 5, 0}, Space::Self);
}

void StageTouch::update() {
    const Input& input = Engine::current().input();
    // Release.
    if (input.getMouseButtonUp(0)) {
        // Resetting before the hold check makes a frame that reports both a release and a held
        // button count as 1.
        pressing = false;
        timePressed = 0;
    }
    // Hold: counted from the frame in which the pointer goes down; handled once per hold.
    if (input.getMouseButton(0)) {
        timePressed += 1;
        if (timePressed > kLongPressFrames && !pressing) {
            // Set before the lookup, so a hold whose 31st frame finds no unit is spent too and is
            // not retried.
            pressing = true;
            if (GameObject* unit = unitUnderPointer()) {
                putArrowOver(*unit);
                AndroidCommunicator::sendResultToJava("check:" + unit->name);
            }
        }
    }
    // Press.
    if (input.getMouseButtonDown(0)) {
        if (GameObject* unit = unitUnderPointer()) {
            const std::string name = unit->name;
            putArrowOver(*unit);
            uaCommunuicator->deselectAllUnit();
            uaCommunuicator->selectUnit(name);
            AndroidCommunicator::sendResultToJava("pick:" + name);
        }
    }
    // Keyboard.
    if (input.getKeyDown("space")) uaCommunuicator->startBigExplosion(kBigExplosionId);
}

} // namespace gv
