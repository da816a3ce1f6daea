#include "effects/CP_Movement.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"

namespace gv {

void CP_Movement::update() {
    if (gameObject().pendingDestroy()) return;
    GameObject* target = targetObject.get();
    if (!target || target->pendingDestroy()) {
        // Nowhere to fly: the effect has no purpose left.
        Log::info("CP_Movement: " + gameObject().name + ": no target to fly to, removed");
        destroy(gameObject());
        return;
    }
    const Vec3 goal = target->transform().position();
    // Like every mover, a speed of 0 or less arrives at once.
    const Vec3 next = speed > 0 ? moveTowards(transform().position(), goal, speed * Time::deltaTime()) : goal;
    transform().setPosition(next);
    if (glm::distance(next, goal) < kArrivalDistance) destroy(gameObject());
}

void CP_Movement::describe(Fields<CP_Movement>& f) {
    f.add("targetObject", &CP_Movement::targetObject).add("speed", &CP_Movement::speed);
}

} // namespace gv
