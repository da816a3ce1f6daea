/*
 * Flies a rocket straight to its point and, on arrival, reports "RocketHit:" to the host, then
 * makes the explosion and plays the hit sound.
 */
#include "effects/RocketMovement.hpp"

#include "assets/Audio.hpp"
#include "effects/ImpactEffects.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/host.hpp"

namespace gv {

void RocketMovement::describe(Fields<RocketMovement>& f) {
    f.add("speed", &RocketMovement::speed)
        .add("targetpos", &RocketMovement::targetpos)
        .add("attackerName", &RocketMovement::attackerName)
        .add("targetName", &RocketMovement::targetName);
}

void RocketMovement::update() {
    // One arrival per rocket, even if another update follows the destroy request.
    if (arrived_) return;
    if (impact::flyStraight(transform(), targetpos, speed, true)) arrive();
}

void RocketMovement::arrive() {
    arrived_ = true;
    destroy(gameObject());
    sendResultToJava("RocketHit:" + attackerName + "_" + targetName);
    // The flight has just put the rocket on targetpos, so the explosion appears there.
    impact::spawnEffect("WFXMR_ExplosiveSmokeGround Small", transform().position());
    impact::playStageSound(&Audio::playPanzerfaustHit, "playPanzerfaustHit");
}

} // namespace gv
