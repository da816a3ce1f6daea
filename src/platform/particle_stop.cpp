/*
 * Polls the object's whole subtree in late update and destroys the object once no particle system
 * there is alive.
 */
#include "platform/particle_stop.hpp"

#include "platform/engine.hpp"
#include "platform/particles.hpp"

namespace gv {

namespace {
bool anyAlive(const GameObject& obj) {
    for (auto* ps : obj.getComponents<ParticleSystem>())
        if (ps->isAlive()) return true;
    for (auto* child : obj.transform().children())
        if (anyAlive(child->gameObject())) return true;
    return false;
}
} // namespace

void ParticleStopDestroy::lateUpdate() {
    // A subtree without any particle system counts as finished too.
    if (!gameObject().pendingDestroy() && !anyAlive(gameObject())) destroy(gameObject());
}

GV_REGISTER_COMPONENT(ParticleStopDestroy)

} // namespace gv
