#pragma once
// A thrown grenade: launched on a ballistic arc under the physics world's gravity, spinning; when it
// comes down past the middle of its throw it explodes and reports "ThrowGrenadeHit:". A throw with
// no speed toward its target (an elevation of 0 or 90 degrees, no gravity) lands there at once.
#include "platform/core/registry.hpp"

#include <string>

namespace gv {

class launcher : public Behaviour {
public:
    /// Where the grenade is thrown; set by Launch.
    Vec3 targetpos{0};
    /// Midpoint between the throwing point and targetpos (set when first updated).
    Vec3 midPos{0};
    /// Throwing elevation in degrees (from the template).
    float _angle = 45;
    /// Multiplier on the computed throwing speed (from the template).
    float _speed = 1;
    /// Gravity magnitude of the formula.
    float G = 9.81f;
    std::string attackerName;
    std::string targetName;

    /// Aims at `target` and gives the rigid body its throwing velocity. Call once, right after the
    /// grenade is made.
    void Launch(const Vec3& target, const std::string& aName, const std::string& tName);

    bool landed() const { return landed_; }

    void start() override;
    void update() override;
    static void describe(Fields<launcher>& f);

private:
    void land();
    Vec3 throwPos_{0};
    bool launched_ = false;
    bool landed_ = false;
    bool landsAtOnce_ = false; // no throwing speed toward the target
};

} // namespace gv
