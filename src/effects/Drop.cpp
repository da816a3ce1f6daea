#include "effects/Drop.hpp"

#include "effects/ImpactEffects.hpp"
#include "platform/components/physics.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/host.hpp"
#include "platform/core/log.hpp"

namespace gv {

void Drop::describe(Fields<Drop>& f) {
    f.add("isLast", &Drop::isLast)
        .add("speed", &Drop::speed)
        .add("target", &Drop::target)
        .add("attackerName", &Drop::attackerName)
        .add("targetName", &Drop::targetName)
        .add("weaponIndex", &Drop::weaponIndex);
}

void Drop::setTarget(const std::string& aName, const std::string& tName, const std::string& wIndex) {
    std::int32_t index = 0;
    if (!tryParseInt(wIndex, index)) {
        Log::error("Drop: the weapon index \"" + wIndex + "\" is not an integer; the bomb carries no target");
        isLast = false;
        return;
    }
    attackerName = aName;
    targetName = tName;
    weaponIndex = index;
}

std::string Drop::hitMessage() const {
    return "DropBombHit:" + attackerName + "_" + targetName + "_" + formatInt(weaponIndex);
}

void Drop::start() {
    const Vec3 p = transform().position();
    target = Vec3(p.x - 2, p.y - 100, 0);
}

void Drop::update() {
    if (done_) return;
    const Vec3 from = transform().position();
    const bool atEnd = impact::flyStraight(transform(), target, static_cast<float>(speed), false);
    // A long frame can carry the bomb through the ground between two physics steps: the way it
    // fell this frame counts as touching "Ground" too.
    const Vec3 way = transform().position() - from;
    const float step = glm::length(way);
    if (step > 0) {
        for (const RaycastHit& hit : Physics::raycastAll(Ray{from, way / step}, step)) {
            if (hit.gameObject().name == "Ground") {
                transform().setPosition(hit.point);
                onTriggerEnter(*hit.collider);
                return;
            }
        }
    }
    if (!atEnd) return;
    // Fallen without meeting the ground: it goes without an effect and, last bomb or not, without
    // a message (a host may count the hits).
    done_ = true;
    destroy(gameObject());
}

void Drop::onTriggerEnter(Collider& other) {
    if (done_ || other.gameObject().name != "Ground") return;
    done_ = true;
    exploded_ = true;
    impact::spawnEffect("WFXMR_ExplosiveSmokeGround Big", transform().position(), Vec3(0), Vec3(0, 0, -2));
    destroy(gameObject());
    if (isLast) sendResultToJava(hitMessage());
}

} // namespace gv
