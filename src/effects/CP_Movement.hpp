#pragma once
// Flies its object toward a scene object at a fixed speed and removes it on arrival (the effect
// that carries captured points from a unit to "CPBall"). The target's position is read every
// frame, so a moving target is followed. A speed of 0 or less arrives at once.
#include "platform/core/registry.hpp"

namespace gv {

class CP_Movement : public Behaviour {
public:
    ObjectRef targetObject;   // set by the creator right after creating the object
    float speed = 100;        // world units per second

    static constexpr float kArrivalDistance = 0.1f;

    void update() override;
    static void describe(Fields<CP_Movement>& f);
};

} // namespace gv
