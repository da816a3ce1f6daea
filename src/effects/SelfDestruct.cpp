/*
 * Searches the object's transform tree depth first at each update, stopping at the first living
 * particle system.
 */
#include "effects/SelfDestruct.hpp"

#include "platform/components/particles.hpp"
#include "platform/core/engine.hpp"

namespace gv {

bool SelfDestruct::particlesAlive(const GameObject& obj) {
    for (auto* ps : obj.getComponents<ParticleSystem>())
        if (ps->isAlive()) return true;
    for (auto* child : obj.transform().children())
        if (particlesAlive(child->gameObject())) return true;
    return false;
}

void SelfDestruct::update() {
    // With no particle system anywhere in the tree, the object goes at its first update.
    if (!gameObject().pendingDestroy() && !particlesAlive(gameObject())) destroy(gameObject());
}

} // namespace gv
