#pragma once
// A bullet or salvo shell: flies in a straight line at constant speed to a fixed point, then plays
// its impact and reports the hit to the host ("ProjectileHit:", "ArtilleryHit:",
// "CallArtilleryHit:" or "AntiAirHit:").
#include "platform/core/registry.hpp"

#include <cstdint>
#include <string>

namespace gv {

class ProjectileMovement : public Behaviour {
public:
    /// World units per second; the template may carry its own value. A value of 0 or less makes
    /// the projectile arrive at once (it could never reach its point otherwise).
    float speed = 100;
    /// World point where the flight ends.
    Vec3 targetpos{0};
    // Carried and returned in the hit message; not interpreted here.
    std::string attackerName;
    std::string targetName;
    std::string weaponId;
    std::int32_t weaponSlot = 0;
    std::int32_t numHit = 0;
    float interval = 0;
    /// Which salvo the shell belongs to; the first true flag in the order isAntiAir, isArtillery,
    /// isCallArtillery decides the impact and the message. None: a bullet.
    bool isArtillery = false;
    bool isCallArtillery = false;
    bool isAntiAir = false;
    /// The salvo's value, returned in its message.
    std::string csValue;

    /// True from the frame in which the projectile reached `targetpos`.
    bool arrived() const { return arrived_; }
    /// The host message this projectile sends on arrival.
    std::string hitMessage() const;

    void update() override;
    static void describe(Fields<ProjectileMovement>& f);

private:
    void arrive();
    bool arrived_ = false;
};

} // namespace gv
