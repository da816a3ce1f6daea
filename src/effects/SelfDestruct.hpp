#pragma once
// Removes an effect object once its particle effect has played out: when neither the particle
// system on the object nor any on its descendants is emitting or has live particles. A looping
// effect never ends by itself, so it stays until something else removes it.
#include "platform/core/registry.hpp"

namespace gv {

class SelfDestruct : public Behaviour {
public:
    void update() override;
    /// Whether any particle system on `obj` or its descendants is emitting or has live particles.
    static bool particlesAlive(const GameObject& obj);
};

} // namespace gv
