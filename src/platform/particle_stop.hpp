#pragma once
// Removes an effect object once its particle effects have played out: when no particle system on
// the object or its descendants is emitting or has live particles. Looping effects never end by
// themselves, so they are not removed.
#include "platform/registry.hpp"

namespace gv {

class ParticleStopDestroy : public Behaviour {
public:
    void lateUpdate() override;
    static void describe(Fields<ParticleStopDestroy>&) {}
};

} // namespace gv
