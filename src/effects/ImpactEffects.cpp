/*
 * Shared landing helpers for the flying munitions. Effects and sounds are extras: a standard
 * exception from either ends in the log, so the caller's remaining steps still run.
 */
#include "effects/ImpactEffects.hpp"

#include "assets/Audio.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"

namespace gv::impact {

GameObject* spawnEffect(const std::string& path, const Vec3& position, const Vec3& eulerDegrees, const Vec3& ownOffset) {
    try {
        GameObject& fx = instantiate(path, position, eulerToQuat(eulerDegrees));
        // Applied after the rotation is set, because the offset is meant along the effect's turned
        // axes.
        if (ownOffset != Vec3(0)) fx.transform().translate(ownOffset, Space::Self);
        return &fx;
    } catch (const std::exception& e) {
        Log::error("ImpactEffects: impact effect \"" + path + "\" not made: " + e.what());
        return nullptr;
    }
}

void playStageSound(void (Audio::*play)(), const char* what) {
    GameObject* obj = find("AudioObject");
    Audio* audio = obj ? obj->getComponent<Audio>() : nullptr;
    if (!audio) {
        Log::info(std::string("ImpactEffects: no AudioObject with its sound player: ") + what + " skipped");
        return;
    }
    try {
        (audio->*play)();
    } catch (const std::exception& e) {
        Log::info("ImpactEffects: " + std::string(what) + " skipped: " + e.what());
    }
}

bool flyStraight(Transform& t, const Vec3& target, float speed, bool turn) {
    const Vec3 next = speed > 0 ? moveTowards(t.position(), target, speed * Time::deltaTime()) : target;
    t.setPosition(next);
    // Measured after the move, so it is zero on arrival and the last heading stays.
    const Vec3 way = target - next;
    if (turn && glm::length(way) > 0.0f) t.setRotation(lookRotation(way, Vec3(0, 1, 0)));
    // An exact test is enough: with 3 units left and a step of 5, moveTowards lands on the target
    // itself.
    return glm::length(target - next) <= 0.0f;
}

} // namespace gv::impact
