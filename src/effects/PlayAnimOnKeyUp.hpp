#pragma once
// Trying out a projectile effect in a scene: releasing the space key shows `mainProjectile`, and it
// is hidden again whenever `mainParticleSystem` (with its child effects) has played out.
#include "platform/core/registry.hpp"

namespace gv {

class ParticleSystem;

class PlayAnimOnKeyUp : public Behaviour {
public:
    ObjectRef mainProjectile;
    /// The object that carries the watched particle effect; content names the object, which must
    /// carry a ParticleSystem.
    ObjectRef mainParticleSystem;

    void update() override;
    static void describe(Fields<PlayAnimOnKeyUp>& f);
};

} // namespace gv
