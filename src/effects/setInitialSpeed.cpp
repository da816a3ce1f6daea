/*
 * Stills the body in awake() and starts a timed sequence that later hands it back to gravity.
 */
#include "effects/setInitialSpeed.hpp"

#include "platform/components/physics.hpp"
#include "platform/core/engine.hpp"

namespace gv {

void setInitialSpeed::describe(Fields<setInitialSpeed>& f) {
    f.add("velocity", &setInitialSpeed::velocity).add("delayTime", &setInitialSpeed::delayTime);
}

void setInitialSpeed::awake() {
    auto* body = gameObject().getComponent<RigidBody>();
    if (!body) throw GameError(gameObject().name + " has no rigid body to hold and release");
    // With gravity left on, the body would pick up speed during the wait.
    body->useGravity = false;
    body->velocity = Vec3(0);
    startSequence(release());
}

Sequence setInitialSpeed::release() {
    co_await wait(delayTime);
    // Fetched again, since the body may be gone after the wait.
    if (auto* body = gameObject().getComponent<RigidBody>()) {
        body->useGravity = true;
        body->velocity = velocity;
    }
}

} // namespace gv
