/*
 * Throws a shell on an arc and detects its landing by position, not by collision. Launch must come
 * before the first update, since start takes the midpoint from targetpos and the landing test
 * needs both. Each update spins the shell and checks whether it has come down; the landing then
 * stops the body, schedules destruction and, except for a mortar, reports to the host.
 */
#include "effects/Projectilelauncher.hpp"

#include "assets/Audio.hpp"
#include "effects/ImpactEffects.hpp"
#include "platform/components/particles.hpp"
#include "platform/components/physics.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/host.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"

#include <cmath>

namespace gv {

namespace {
// Accepts the number or the name of a kind. Anything else throws, so a bad value never reaches the
// cast to the enum.
void typeFromJson(Projectilelauncher& p, const json& j, LoadContext&) {
    if (j.is_number_integer()) {
        const int v = j.get<int>();
        if (v < 0 || v > 2) throw GameError("a projectile type is 0, 1 or 2, not " + std::to_string(v));
        p.type = static_cast<Projectilelauncher::ProjectileType>(v);
    } else if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s == "infantryGun") p.type = Projectilelauncher::infantryGun;
        else if (s == "artillery") p.type = Projectilelauncher::artillery;
        else if (s == "mortar") p.type = Projectilelauncher::mortar;
        else throw GameError("unknown projectile type \"" + s + "\"");
    } else {
        throw GameError("a projectile type is a number or a name");
    }
}
} // namespace

void Projectilelauncher::describe(Fields<Projectilelauncher>& f) {
    f.add("type", std::function<void(Projectilelauncher&, const json&, LoadContext&)>(typeFromJson))
        .add("targetpos", &Projectilelauncher::targetpos)
        .add("midPos", &Projectilelauncher::midPos)
        .add("finished", &Projectilelauncher::finished)
        .add("weaponId", &Projectilelauncher::weaponId)
        .add("weaponSlot", &Projectilelauncher::weaponSlot)
        .add("numHit", &Projectilelauncher::numHit)
        .add("interval", &Projectilelauncher::interval)
        .add("_angle", &Projectilelauncher::_angle)
        .add("_speed", &Projectilelauncher::_speed)
        .add("G", &Projectilelauncher::G)
        .add("attackerName", &Projectilelauncher::attackerName)
        .add("targetName", &Projectilelauncher::targetName);
}

void Projectilelauncher::Launch(const Vec3& target, const std::string& aName, const std::string& tName) {
    attackerName = aName;
    targetName = tName;
    const Vec3 p = transform().position();
    launchPos_ = p;
    launched_ = true;
    targetpos = target;
    const float d = glm::length(target - p);
    if (d > 0.0f) transform().lookAt(target, Vec3(0, 1, 0));
    const float a = _angle * 0.0174532924f;
    // Speed that carries a shell over d on level ground. For d = 100, G = 9.81 and 45 degrees it
    // is about 31.3, or 22.1 up and 22.1 forward: 4.5 seconds in the air, covering 100 units.
    float v = std::sqrt(d * G / std::sin(2.0f * a));
    if (!std::isfinite(v)) {
        // An elevation of 0 or 90 degrees (or beyond) carries no distance: the shell just drops.
        Log::error("Projectilelauncher: " + gameObject().name + ": no launch speed for an elevation of " +
                   formatNumber(_angle) + " degrees");
        v = 0;
    }
    // The elevation is built in the shell's own axes and then turned by its rotation, so lookAt
    // has to come first. It counts from the line to the target, not from the horizon.
    const Vec3 w = transform().rotation() * Vec3(0, v * std::sin(a), v * std::cos(a));
    // Scatters the speed by up to 2 percent. Range grows with the square of speed, so with _speed
    // at 1 a level 100-unit shot lands between about 96 and 104.
    const float r = Random::range(0.98f, 1.02f);
    auto* body = gameObject().getComponent<RigidBody>();
    if (!body) throw GameError(gameObject().name + " has no rigid body to launch");
    body->velocity = w * (r * _speed);
}

void Projectilelauncher::start() {
    // Launch has already stored the true starting point if it ran; this covers a shell that was
    // never launched.
    if (!launched_) launchPos_ = transform().position();
    midPos = (transform().position() + targetpos) / 2.0f;
}

std::string Projectilelauncher::hitMessage() const {
    return "ProjectileHit:" + attackerName + "_" + targetName + "_" + weaponId + "_" + formatInt(weaponSlot) + "_" +
           formatInt(numHit) + "_" + formatNumber(interval);
}

bool Projectilelauncher::hasComeDown() const {
    if (finished) return false;
    const Vec3 pos = transform().position();
    // Height alone is not enough: a shell thrown from below its target is under that height from
    // the first frame. The midpoint test below keeps it from landing there.
    if (!(pos.y < targetpos.y)) return false;
    // The midpoint is passed on the thrower's side: a player's shell flies toward smaller x, any
    // other toward larger x. A shell that really flies the other way is tested mirrored, and one
    // thrown straight up comes down on the height alone, so that every shell reports.
    bool towardSmallerX = startsWith(attackerName, "c");
    const float way = targetpos.x - launchPos_.x;
    if (way < 0) towardSmallerX = true;
    else if (way > 0) towardSmallerX = false;
    else return true;
    // Launched at x = 0 toward x = 40, the midpoint is 20, so the shell lands only once it is
    // below the target's height with x above 20.
    return towardSmallerX ? pos.x < midPos.x : pos.x > midPos.x;
}

void Projectilelauncher::update() {
    // One and a half turns per second about its own x axis, whatever the frame rate.
    transform().rotate(Vec3(540.0f * Time::deltaTime(), 0, 0), Space::Self);
    if (hasComeDown()) comeDown();
}

void Projectilelauncher::comeDown() {
    impact::playStageSound(&Audio::playGrenadeExplosion, "playGrenadeExplosion");
    if (Transform* trail = transform().find("Trail")) destroy(trail->gameObject());
    if (auto* body = gameObject().getComponent<RigidBody>()) {
        // Without both of these the shell would keep moving while its destruction is delayed.
        body->velocity = Vec3(0);
        body->useGravity = false;
    }
    // The object may live on for the delay below, and update keeps running; this flag stops a
    // second landing and a second message.
    finished = true;
    float delay = 0;
    if (Transform* smoke = transform().find("SmokeTrail"))
        if (auto* ps = smoke->gameObject().getComponent<ParticleSystem>()) delay = ps->time();
    // Waits for the time read from the smoke trail's particle system, or not at all when there is
    // none.
    destroy(gameObject(), delay);
    // A mortar shell has had its sound and clean-up by now, but sends no message and makes no
    // impact effect.
    if (type == mortar) return;
    sendResultToJava(hitMessage());
    impact::spawnEffect(type == artillery ? "WFXMR_ExplosiveSmokeGround Big" : "WFXMR_ExplosiveSmokeGround Small",
                        transform().position());
}

} // namespace gv
