#pragma once
// A rocket: flies in a straight line at constant speed to a fixed point, then reports "RocketHit:",
// leaves a smoke burst on the ground and plays the rocket-hit sound.
#include "platform/core/registry.hpp"

#include <string>

namespace gv {

class RocketMovement : public Behaviour {
public:
    /// World units per second; 0 or less arrives at once.
    float speed = 200;
    Vec3 targetpos{0};
    std::string attackerName;
    std::string targetName;

    bool arrived() const { return arrived_; }

    void update() override;
    static void describe(Fields<RocketMovement>& f);

private:
    void arrive();
    bool arrived_ = false;
};

} // namespace gv
