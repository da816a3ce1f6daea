/*
 * Fires a barrage as a sequence that places one shell per pass, gives it its target and value,
 * then waits.
 */
#include "effects/AntiAir_massive.hpp"

#include "effects/ProjectileMovement.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/random.hpp"

namespace gv {

void AntiAir_massive::describe(Fields<AntiAir_massive>& f) {
    f.method("startAntiAirShoot", &AntiAir_massive::startAntiAirShoot);
}

void AntiAir_massive::startAntiAirShoot(const std::string& value) { startSequence(antiAirShoot(value)); }

// Takes the value by copy, since the sequence runs on after the starting call has returned.
Sequence AntiAir_massive::antiAirShoot(std::string value) {
    const std::int32_t n = kShots;
    for (std::int32_t i = 0; i < n; ++i) {
        const float rx = Random::range(-20.0f, 20.0f);
        const float ry = Random::range(-15.0f, 15.0f);
        // The same offsets shift both ends, so all paths are parallel: rx 10 and ry 5 give (70,
        // -10) to (-10, 20).
        const Vec3 target(-20 + rx, 15 + ry, -15), from(60 + rx, -15 + ry, -15);
        GameObject& shell = instantiate("AntiAirBullet", from, eulerToQuat(Vec3(25, 0, 0)));
        auto* pm = shell.getComponent<ProjectileMovement>();
        if (!pm) throw GameError("AntiAirBullet has no ProjectileMovement");
        pm->targetpos = target;
        pm->isAntiAir = true;
        pm->csValue = value;
        if (i == n - 1) destroy(gameObject());
        co_await wait(kShotInterval);
    }
}

} // namespace gv
