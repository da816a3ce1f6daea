#pragma once
// Holds a rigid body still for a while, then releases it with gravity and a set velocity.
#include "platform/core/registry.hpp"

namespace gv {

class setInitialSpeed : public Behaviour {
public:
    /// The velocity given at release (from the template).
    Vec3 velocity{0};
    /// Seconds held still.
    float delayTime = 1;

    void awake() override;
    static void describe(Fields<setInitialSpeed>& f);

private:
    Sequence release();
};

} // namespace gv
