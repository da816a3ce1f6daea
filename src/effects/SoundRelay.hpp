#pragma once
// The step that the sound relays of the mortar impact and the big explosion share: once the first
// sound has ended, play the second one, report to the host and clear the aim marker.
#include "platform/components/audio.hpp"

#include <memory>
#include <string>

namespace gv {

/// True once, in the first frame after the first sound on `source` has ended.
inline bool firstSoundOver(bool changed, const AudioSource* source) { return !changed && !(source && source->isPlaying()); }

/// Plays `next` on `source` (logging when there is none), sends `message` to the host and removes
/// the scene object "Sphere".
void playSecondSoundAndReport(GameObject& self, AudioSource* source, const std::shared_ptr<AudioClip>& next,
                              const std::string& message);

} // namespace gv
