#include "effects/CSBigExplosionHit.hpp"

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "stage/AndroidCommunicator.hpp"

namespace gv {

void CSBigExplosionHit::describe(Fields<CSBigExplosionHit>& f) {
    f.add("nextAudio", &CSBigExplosionHit::nextAudio)
        .add("changed", &CSBigExplosionHit::changed)
        .add("csid", &CSBigExplosionHit::csid);
}

void CSBigExplosionHit::awake() { source = gameObject().getComponent<AudioSource>(); }

void CSBigExplosionHit::update() {
    if (changed || (source && source->isPlaying())) return;
    if (source && nextAudio) {
        source->clip = nextAudio;
        source->play();
    } else {
        Log::info(gameObject().name + ": no second sound to play");
    }
    AndroidCommunicator::sendResultToJava("CSBigExplosionHit:" + csid);
    if (GameObject* sphere = find("Sphere")) destroy(*sphere);
    changed = true;
}

GV_REGISTER_COMPONENT(CSBigExplosionHit)

} // namespace gv
