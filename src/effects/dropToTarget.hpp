#pragma once
// A dive bomb: flies straight at constant speed to its target (or to the ground under an airborne
// target), then explodes and reports "DiveBombHit:".
#include "platform/core/registry.hpp"

#include <cstdint>
#include <string>

namespace gv {

class dropToTarget : public Behaviour {
public:
    /// World units per second.
    std::int32_t speed = 50;
    /// The target's scene object.
    ObjectRef target;
    /// Where the bomb hits.
    Vec3 targetPos{0};
    std::string attackerName;
    std::string targetName;
    /// Carried as received and returned in the message.
    std::string weaponIndex;

    /// Picks the target by name and the point to hit. Call once, right after the bomb is made. A
    /// name that matches no scene object is logged and the bomb is removed without a report.
    void setTarget(const std::string& attackerName, const std::string& targetName, const std::string& weaponIndex);

    bool hit() const { return hit_; }

    void update() override;
    static void describe(Fields<dropToTarget>& f);

private:
    bool targeted_ = false;
    bool hit_ = false;
};

} // namespace gv
