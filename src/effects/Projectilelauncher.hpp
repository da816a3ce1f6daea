#pragma once
// A lobbed shell (unit artillery, infantry gun, mortar): launched on a ballistic arc under the
// physics world's gravity, spinning, and stopped where it comes down beside its target; reports
// "ProjectileHit:" (artillery and infantry-gun kinds).
#include "platform/core/registry.hpp"

#include <cstdint>
#include <string>

namespace gv {

class Projectilelauncher : public Behaviour {
public:
    enum ProjectileType : std::int32_t { infantryGun = 0, artillery = 1, mortar = 2 };

    /// Kind of shell; selects the impact effect (content: 0, 1, 2 or the names).
    ProjectileType type = infantryGun;
    /// Target point, set by Launch.
    Vec3 targetpos{0};
    /// Midpoint between the launch position and targetpos (set when first updated).
    Vec3 midPos{0};
    /// Set when the shell has come down.
    bool finished = false;
    // Returned in the message.
    std::string weaponId;
    std::int32_t weaponSlot = 0;
    std::int32_t numHit = 0;
    float interval = 0;
    /// Launch elevation in degrees.
    float _angle = 0;
    /// Multiplier on the computed launch speed.
    float _speed = 0;
    /// Gravity magnitude of the launch formula.
    float G = 9.81f;
    std::string attackerName;
    std::string targetName;

    /// Aims at `target` and gives the rigid body its launch velocity. Call once, right after the
    /// object is made and its other fields are set.
    void Launch(const Vec3& target, const std::string& aName, const std::string& tName);

    /// The host message sent when an artillery or infantry-gun shell comes down.
    std::string hitMessage() const;

    void start() override;
    void update() override;
    static void describe(Fields<Projectilelauncher>& f);

private:
    void comeDown();
    bool hasComeDown() const;
    Vec3 launchPos_{0};
    bool launched_ = false;
};

} // namespace gv
