#pragma once
// The stage's fixed sounds (explosions, rocket launch and hit), played on "AudioObject".
#include "platform/components/audio.hpp"
#include "platform/core/registry.hpp"

namespace gv {

class Audio : public Behaviour {
public:
    AudioSource* source = nullptr;
    std::shared_ptr<AudioClip> grenadeExplosion;
    std::shared_ptr<AudioClip> panzerfaustlaunch;
    std::shared_ptr<AudioClip> panzerfaustHit;

    void playGrenadeExplosion();
    void playPanzerfaustlaunch();
    void playPanzerfaustHit();

    void start() override;
    static void describe(Fields<Audio>& f);

private:
    void playOnce(const std::shared_ptr<AudioClip>& clip, float volumeScale, const char* what);
};

} // namespace gv
