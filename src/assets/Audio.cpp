/*
 * Plays three fixed clips through the sound player on the same object. Each public play method
 * hands its clip, a volume scale and the clip's name to playOnce, which looks up the player if
 * needed and throws GameError when the player or the clip is missing.
 */
#include "assets/Audio.hpp"

#include "platform/core/game_error.hpp"

namespace gv {

void Audio::describe(Fields<Audio>& f) {
    f.add("grenadeExplosion", &Audio::grenadeExplosion)
        .add("panzerfaustlaunch", &Audio::panzerfaustlaunch)
        .add("panzerfaustHit", &Audio::panzerfaustHit);
    f.method("playGrenadeExplosion", &Audio::playGrenadeExplosion)
        .method("playPanzerfaustlaunch", &Audio::playPanzerfaustlaunch)
        .method("playPanzerfaustHit", &Audio::playPanzerfaustHit);
}

void Audio::start() { source = gameObject().getComponent<AudioSource>(); }

void Audio::playOnce(const std::shared_ptr<AudioClip>& clip, float volumeScale, const char* what) {
    // A call in the frame that created the stage (before start) still finds the player.
    if (!source) source = gameObject().getComponent<AudioSource>();
    // The player is checked before the clip, so when both are missing the error names the player.
    if (!source) throw GameError(gameObject().name + " has no sound player for " + what);
    if (!clip) throw GameError(std::string("the clip ") + what + " of " + gameObject().name + " is not set");
    source->playOneShot(clip, volumeScale);
}

void Audio::playGrenadeExplosion() { playOnce(grenadeExplosion, 0.2f, "grenadeExplosion"); }
void Audio::playPanzerfaustlaunch() { playOnce(panzerfaustlaunch, 0.5f, "panzerfaustlaunch"); }
void Audio::playPanzerfaustHit() { playOnce(panzerfaustHit, 0.2f, "panzerfaustHit"); }

} // namespace gv
