#pragma once
// The sound device (SDL_mixer): opened on first use, silent when none opens. Sound players
// (AudioSource) play and stop their voices through it; clips are decoded into its format.
#include "platform/components/audio.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gv {

class AudioDevice {
public:
    static bool available();
    /// Decodes WAV or OGG bytes into a clip with the device's playable copy. Throws GameError
    /// when undecodable.
    static std::shared_ptr<AudioClip> decode(const std::vector<std::uint8_t>& bytes, const std::string& name);
    static int play(const AudioClip& clip, float volume, bool loop); // play handle or -1
    static void stop(int handle);
    /// Pauses every voice where it is (and every voice started meanwhile), or lets them go on.
    static void setPaused(bool paused);
    /// Voices that sound now: playing and not paused.
    static int audibleVoices();
    static void shutdown();
    /// Frees what SDL keeps for the calling thread (its error text); a loading thread calls it as
    /// it ends.
    static void releaseThreadState();
};

} // namespace gv
