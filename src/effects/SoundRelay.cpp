/*
 * Swaps the clip on the caller's source and starts it; the host message goes out even when there
 * is no sound to play.
 */
#include "effects/SoundRelay.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/host.hpp"
#include "platform/core/log.hpp"

namespace gv {

void playSecondSoundAndReport(GameObject& self, AudioSource* source, const std::shared_ptr<AudioClip>& next,
                              const std::string& message) {
    if (source && next) {
        // play() starts the clip that is set, so the swap comes first.
        source->clip = next;
        source->play();
    } else {
        Log::info("SoundRelay: " + self.name + ": no second sound to play");
    }
    sendResultToJava(message);
    if (GameObject* sphere = find("Sphere")) destroy(*sphere);
}

} // namespace gv
