#include "effects/launcher.hpp"

#include "assets/Audio.hpp"
#include "effects/ImpactEffects.hpp"
#include "platform/components/physics.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/host.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"

#include <cmath>

namespace gv {

void launcher::describe(Fields<launcher>& f) {
    f.add("targetpos", &launcher::targetpos)
        .add("midPos", &launcher::midPos)
        .add("_angle", &launcher::_angle)
        .add("_speed", &launcher::_speed)
        .add("G", &launcher::G)
        .add("attackerName", &launcher::attackerName)
        .add("targetName", &launcher::targetName);
}

void launcher::Launch(const Vec3& target, const std::string& aName, const std::string& tName) {
    attackerName = aName;
    targetName = tName;
    targetpos = target;
    throwPos_ = transform().position();
    launched_ = true;
    const float d = glm::length(target - throwPos_);
    if (d > 0.0f) transform().lookAt(target, Vec3(0, 1, 0));
    const float a = _angle * 0.0174532924f;
    float v = std::sqrt(d * G / std::sin(2.0f * a));
    if (!std::isfinite(v)) {
        Log::error("launcher: " + gameObject().name + ": no throwing speed for an elevation of " +
                   formatNumber(_angle) + " degrees; it lands at its target at once");
        v = 0;
    }
    // A throw that cannot carry the grenade to its target lands there at once, like any mover
    // without a speed, so that it still reports and goes.
    landsAtOnce_ = d > 0.0f && !(v * _speed > 0.0f);
    const Vec3 w = transform().rotation() * Vec3(0, v * std::sin(a), v * std::cos(a));
    const float r = Random::range(0.98f, 1.02f);
    auto* body = gameObject().getComponent<RigidBody>();
    if (!body) throw GameError(gameObject().name + " has no rigid body to throw");
    body->velocity = w * (r * _speed);
}

void launcher::start() {
    if (!launched_) throwPos_ = transform().position();
    midPos = (transform().position() + targetpos) / 2.0f;
}

void launcher::update() {
    transform().rotate(Vec3(540.0f * Time::deltaTime(), 0, 0), Space::Self);
    if (landed_) return;
    if (landsAtOnce_) {
        if (auto* body = gameObject().getComponent<RigidBody>()) body->velocity = Vec3(0);
        transform().setPosition(targetpos);
        land();
        return;
    }
    const Vec3 pos = transform().position();
    if (!(pos.y < targetpos.y)) return;
    // Past the middle of the throw: toward smaller x as the player's side throws; a throw toward
    // larger x is tested mirrored and a throw straight up lands on the height alone, so that every
    // grenade comes down.
    const float way = targetpos.x - throwPos_.x;
    const bool past = way < 0 ? pos.x < midPos.x : way > 0 ? pos.x > midPos.x : true;
    if (past) land();
}

void launcher::land() {
    landed_ = true;
    impact::playStageSound(&Audio::playGrenadeExplosion, "playGrenadeExplosion");
    destroy(gameObject());
    sendResultToJava("ThrowGrenadeHit:" + attackerName + "_" + targetName);
    impact::spawnEffect("WFXMR_ExplosiveSmokeGround Small", transform().position());
}

} // namespace gv
