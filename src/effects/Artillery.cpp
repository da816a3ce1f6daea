#include "effects/Artillery.hpp"

#include "effects/ProjectileMovement.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/random.hpp"

namespace gv {

void Artillery::describe(Fields<Artillery>& f) { f.method("startArtilleryShoot", &Artillery::startArtilleryShoot); }

void Artillery::startArtilleryShoot(const std::string& value) { startSequence(ArtilleryShoot(value)); }

Sequence Artillery::ArtilleryShoot(std::string value) {
    const std::int32_t n = kShots;
    for (std::int32_t i = 0; i < n; ++i) {
        const float rx = Random::range(-15.0f, 15.0f);
        const float ry = Random::range(-10.0f, 10.0f);
        const Vec3 target(-20 + rx, -15 + ry, -15), from(60 + rx, 15 + ry, -15);
        GameObject& shell = instantiate("ArtilleryBullet", from, eulerToQuat(Vec3(25, 0, 0)));
        auto* pm = shell.getComponent<ProjectileMovement>();
        if (!pm) throw GameError("ArtilleryBullet has no ProjectileMovement");
        pm->targetpos = target;
        if (startsWith(value, "c")) {
            // "c{attacker}_{weaponId}": a barrage called by a unit. Without a weapon part the shell
            // reports an empty weapon id, so the host still gets one message per shell.
            const auto parts = split(value, '_');
            pm->attackerName = parts[0];
            pm->weaponId = parts.size() > 1 ? parts[1] : std::string();
            pm->isCallArtillery = true;
        } else {
            pm->isArtillery = true;
            pm->csValue = value;
        }
        if (i == n - 1) destroy(gameObject());
        co_await wait(kShotInterval);
    }
}

} // namespace gv
