#include "effects/Projectile.hpp"

#include "platform/components/physics.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"

#include <cmath>

namespace gv {

namespace {
constexpr float kDegToRadLaunch = 0.0174532924f;
const Vec3 kUp{0, 1, 0};
} // namespace

float Projectile::launchSpeed(float range, float height, float tanAngle, float g) {
    const float numerator = range * (range * g);
    const float denominator = (height - range * tanAngle) * 2.0f;
    return std::sqrt(numerator / denominator);
}

GameObject& Projectile::marker() const {
    GameObject* m = TargetObjectTF.get();
    if (!m) throw GameError(gameObject().name + ": the projectile has no target marker");
    return *m;
}

void Projectile::awake() {
    rigid = gameObject().getComponent<RigidBody>();
    if (rigid) templateKinematic_ = rigid->isKinematic;
    bTargetReady = false;
    bTouchingGround = true;
    initialPosition = transform().position();
    initialRotation = transform().rotation();
    ResetToInitialState();
    Launch();
}

void Projectile::Launch() {
    if (!rigid) throw GameError(gameObject().name + ": the projectile has no rigid body to launch");
    const Vec3 p = transform().position();
    const Vec3 t = marker().transform().position();
    const Vec3 p0{p.x, 0, p.z}, t0{t.x, 0, t.z};
    // Facing the target's foot point from the shell itself (pitched down when the shell is high).
    // Straight above or below the foot point there is no heading, and the shell keeps its own.
    if (glm::length(t0 - p) > 0) transform().setRotation(lookRotation(t0 - p, kUp));
    const float range = glm::distance(p0, t0);
    const float g = Physics::gravity().y;
    const float tanAngle = std::tan(LaunchAngle * kDegToRadLaunch);
    const float height = (t.y + GetPlatformOffset()) - p.y;
    const float vz = launchSpeed(range, height, tanAngle, g);
    bTargetReady = false;
    // A real launch needs gravity that pulls down and a finite speed; straight above or below the
    // shell only a target below it is reached (by a drop).
    const bool reachable = g < 0 && std::isfinite(vz) && (range > 0 || height < 0);
    if (!reachable) {
        Log::error("Projectile: " + gameObject().name + ": no launch at " + formatNumber(LaunchAngle) +
                   " degrees reaches the target (range " + formatNumber(range) + ", height " + formatNumber(height) +
                   "); not fired");
        return;
    }
    const float vy = tanAngle * vz;
    rigid->isKinematic = templateKinematic_;
    rigid->velocity = transform().rotation() * Vec3(0, vy, vz);
}

void Projectile::rest() {
    if (!rigid) return;
    rigid->velocity = Vec3(0);
    rigid->isKinematic = true;
}

void Projectile::onCollisionEnter(const Collision&) {
    bTouchingGround = true;
    // Coming down onto something: it has landed. A contact that begins on the way up (leaving the
    // ground it was launched from) lets it fly on.
    if (rigid && !rigid->isKinematic && !(rigid->velocity.y > 0)) rest();
}

void Projectile::ResetToInitialState() {
    rest();
    transform().setPosition(initialPosition);
    transform().setRotation(initialRotation);
    bTargetReady = false;
    bTouchingGround = true;
}

void Projectile::SetNewTarget() {
    GameObject& m = marker();
    const float psi = Random::range(0.0f, 360.0f) * kDegToRad;
    const Vec3 dir{std::cos(psi), 0, -std::sin(psi)};
    float k = 1;
    if (RandomizeHeightOffset) k = Random::range(0.2f, 1.0f);
    const float u = Random::range(0.0f, 1.0f);
    const float sign = u > 0.5f ? 1.0f : -1.0f;
    m.transform().setPosition(dir * TargetRadius + Vec3(0, k * TargetHeightOffsetFromGround * sign, 0));
    bTargetReady = true;
}

void Projectile::update() {
    const Input& input = Engine::current().input();
    if (input.getKeyDown("g")) {
        if (bTargetReady) {
            Launch();
        } else {
            ResetToInitialState();
            SetNewTarget();
        }
    }
    if (input.getKeyDown("r")) ResetToInitialState();
    if (!bTouchingGround && !bTargetReady && rigid) {
        // With no velocity there is no direction of flight: the nose stays as it is.
        if (glm::length(rigid->velocity) > 0) transform().setRotation(lookRotation(rigid->velocity, kUp) * initialRotation);
    }
}

void Projectile::describe(Fields<Projectile>& f) {
    f.add("TargetObjectTF", &Projectile::TargetObjectTF)
        .add("TargetRadius", &Projectile::TargetRadius)
        .add("LaunchAngle", &Projectile::LaunchAngle)
        .add("TargetHeightOffsetFromGround", &Projectile::TargetHeightOffsetFromGround)
        .add("RandomizeHeightOffset", &Projectile::RandomizeHeightOffset);
    f.method("Launch", &Projectile::Launch)
        .method("ResetToInitialState", &Projectile::ResetToInitialState)
        .method("SetNewTarget", &Projectile::SetNewTarget);
}

} // namespace gv
