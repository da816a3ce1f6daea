#include "effects/dropToTarget.hpp"

#include "effects/ImpactEffects.hpp"
#include "platform/components/physics.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/host.hpp"
#include "platform/core/log.hpp"

namespace gv {

namespace {
// A unit deployed on the ground stands where the camera ray met it, a rounding error away from
// y = 0 on either side; only a height above this counts as airborne.
constexpr float kAirborneHeight = 1e-3f;

std::string pointText(const Vec3& p) {
    return "(" + formatNumber(p.x) + ", " + formatNumber(p.y) + ", " + formatNumber(p.z) + ")";
}
} // namespace

void dropToTarget::describe(Fields<dropToTarget>& f) {
    f.add("speed", &dropToTarget::speed)
        .add("target", &dropToTarget::target)
        .add("targetPos", &dropToTarget::targetPos)
        .add("attackerName", &dropToTarget::attackerName)
        .add("targetName", &dropToTarget::targetName)
        .add("weaponIndex", &dropToTarget::weaponIndex);
}

void dropToTarget::setTarget(const std::string& aName, const std::string& tName, const std::string& wIndex) {
    GameObject* obj = find(tName);
    if (!obj) {
        // Nothing to bomb: the bomb goes without a report rather than diving on the origin.
        Log::error("dropToTarget: no scene object \"" + tName + "\" to bomb");
        destroy(gameObject());
        return;
    }
    target = obj;
    attackerName = aName;
    targetName = tName;
    weaponIndex = wIndex;
    targetPos = obj->transform().position();
    targeted_ = true;
    if (targetPos.y > kAirborneHeight) {
        // An airborne target is bombed on the ground beneath it.
        const Ray down{targetPos, Vec3(0, -1, 0)};
        for (const RaycastHit& hit : Physics::raycastAll(down, 400)) {
            Log::info(hit.gameObject().name);
            if (hit.gameObject().name == "Ground") targetPos = Vec3(hit.point.x, hit.point.y, hit.point.z - 10);
        }
    }
}

void dropToTarget::update() {
    if (hit_) return;
    Log::debug("dive bomb to " + pointText(targetPos));
    if (!impact::flyStraight(transform(), targetPos, static_cast<float>(speed), false)) return;
    hit_ = true;
    destroy(gameObject());
    impact::spawnEffect("WFXMR_ExplosiveSmokeGround Big", transform().position(), Vec3(0), Vec3(0, 0, -5));
    sendResultToJava("DiveBombHit:" + attackerName + "_" + targetName + "_" + weaponIndex);
}

} // namespace gv
