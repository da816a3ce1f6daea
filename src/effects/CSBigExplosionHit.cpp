/*
 * Checks each frame whether the first sound is over, then starts the second, sends the report with
 * csid and sets changed.
 */
#include "effects/CSBigExplosionHit.hpp"

#include "effects/SoundRelay.hpp"

namespace gv {

void CSBigExplosionHit::describe(Fields<CSBigExplosionHit>& f) {
    f.add("nextAudio", &CSBigExplosionHit::nextAudio)
        .add("changed", &CSBigExplosionHit::changed)
        .add("csid", &CSBigExplosionHit::csid);
}

void CSBigExplosionHit::awake() { source = gameObject().getComponent<AudioSource>(); }

void CSBigExplosionHit::update() {
    if (!firstSoundOver(changed, source)) return;
    playSecondSoundAndReport(gameObject(), source, nextAudio, "CSBigExplosionHit:" + csid);
    // Set last: if the call above throws, changed stays false.
    changed = true;
}

} // namespace gv
