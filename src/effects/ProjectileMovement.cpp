/*
 * Flies a projectile straight to its point, one step per update through the shared flight helper.
 * The step that reaches the point triggers the arrival, which requests destruction, makes a burst
 * for salvo shells and sends the host one message built from the carried fields.
 */
#include "effects/ProjectileMovement.hpp"

#include "effects/ImpactEffects.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/host.hpp"

namespace gv {

void ProjectileMovement::describe(Fields<ProjectileMovement>& f) {
    f.add("speed", &ProjectileMovement::speed)
        .add("targetpos", &ProjectileMovement::targetpos)
        .add("attackerName", &ProjectileMovement::attackerName)
        .add("targetName", &ProjectileMovement::targetName)
        .add("weaponId", &ProjectileMovement::weaponId)
        .add("weaponSlot", &ProjectileMovement::weaponSlot)
        .add("numHit", &ProjectileMovement::numHit)
        .add("interval", &ProjectileMovement::interval)
        .add("isArtillery", &ProjectileMovement::isArtillery)
        .add("isCallArtillery", &ProjectileMovement::isCallArtillery)
        .add("isAntiAir", &ProjectileMovement::isAntiAir)
        .add("csValue", &ProjectileMovement::csValue);
}

// The flags are tested in the same order as in arrive, so the message and the burst stay in step.
// A shell with both isAntiAir and isArtillery set reports "AntiAirHit:".
std::string ProjectileMovement::hitMessage() const {
    if (isAntiAir) return "AntiAirHit:" + csValue;
    if (isArtillery) return "ArtilleryHit:" + csValue;
    if (isCallArtillery) return "CallArtilleryHit:" + weaponId + "_" + attackerName;
    return "ProjectileHit:" + attackerName + "_" + targetName + "_" + weaponId + "_" + formatInt(weaponSlot) + "_" +
           formatInt(numHit) + "_" + formatNumber(interval);
}

void ProjectileMovement::update() {
    // Keeps a later update from reporting the same hit twice.
    if (arrived_) return;
    if (impact::flyStraight(transform(), targetpos, speed, true)) arrive();
}

void ProjectileMovement::arrive() {
    arrived_ = true;
    // The lines below still read this component's fields, so they rely on the object outliving
    // this call.
    destroy(gameObject());
    // The shells of a salvo burst in the air; a bullet leaves the hit effect to the host.
    const Vec3 burstRotation(-90, 0, 0), burstOffset(0, 0, -5);
    if (isAntiAir)
        impact::spawnEffect("WFXMR_Explosion StarSmoke", targetpos, burstRotation, burstOffset);
    else if (isArtillery || isCallArtillery)
        impact::spawnEffect("ArtilleryHit", targetpos, burstRotation, burstOffset);
    sendResultToJava(hitMessage());
}

} // namespace gv
