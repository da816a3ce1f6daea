#pragma once
// The mortar impact's sound relay: when the impact's first sound has ended it plays the second one
// and reports "MortarHit:" (once).
#include "platform/components/audio.hpp"
#include "platform/core/registry.hpp"

#include <memory>
#include <string>

namespace gv {

class setNextAudio : public Behaviour {
public:
    /// The second sound (from the template).
    std::shared_ptr<AudioClip> nextAudio;
    /// The object's sound player, taken at creation; it starts the first sound by itself.
    AudioSource* source = nullptr;
    bool changed = false;
    std::string attackerName;
    std::string targetName;
    std::string weaponId;

    void awake() override;
    void update() override;
    static void describe(Fields<setNextAudio>& f);
};

} // namespace gv
