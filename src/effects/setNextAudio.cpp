#include "effects/setNextAudio.hpp"

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "stage/AndroidCommunicator.hpp"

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
    if (changed || (source && source->isPlaying())) return;
    if (source && nextAudio) {
        source->clip = nextAudio;
        source->play();
    } else {
        Log::info(gameObject().name + ": no second sound to play");
    }
    AndroidCommunicator::sendResultToJava("MortarHit:" + attackerName + "_" + targetName + "_" + weaponId);
    if (GameObject* sphere = find("Sphere")) destroy(*sphere);
    changed = true;
}

GV_REGISTER_COMPONENT(setNextAudio)

} // namespace gv
