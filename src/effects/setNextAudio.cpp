/*
 * Awake finds the sound player on the same object, and update polls it until it is silent, then
 * runs the shared relay step and sets `changed` so that the step is not repeated. Without a
 * player, the first update already reports.
 */
#include "effects/setNextAudio.hpp"

#include "effects/SoundRelay.hpp"

namespace gv {

void setNextAudio::describe(Fields<setNextAudio>& f) {
    f.add("nextAudio", &setNextAudio::nextAudio)
        .add("changed", &setNextAudio::changed)
        .add("attackerName", &setNextAudio::attackerName)
        .add("targetName", &setNextAudio::targetName)
        .add("weaponId", &setNextAudio::weaponId);
}

void setNextAudio::awake() { source = gameObject().getComponent<AudioSource>(); }

void setNextAudio::update() {
    if (!firstSoundOver(changed, source)) return;
    playSecondSoundAndReport(gameObject(), source, nextAudio, "MortarHit:" + attackerName + "_" + targetName + "_" + weaponId);
    changed = true;
}

} // namespace gv
