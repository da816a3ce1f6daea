#pragma once
// The big explosion's sound relay: when its first sound has ended it plays the second one and
// reports "CSBigExplosionHit:" (once).
#include "platform/components/audio.hpp"
#include "platform/core/registry.hpp"

#include <memory>
#include <string>

namespace gv {

class CSBigExplosionHit : public Behaviour {
public:
    /// The second sound (from the template).
    std::shared_ptr<AudioClip> nextAudio;
    /// The object's sound player, taken at creation; it starts the first sound by itself.
    AudioSource* source = nullptr;
    bool changed = false;
    std::string csid;

    void awake() override;
    void update() override;
    static void describe(Fields<CSBigExplosionHit>& f);
};

} // namespace gv
