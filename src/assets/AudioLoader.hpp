#pragma once
// Loads one sound file from the host's files folder and plays it on its own sound player.
#include "platform/components/audio.hpp"
#include "platform/core/registry.hpp"

#include <memory>
#include <string>

namespace gv {

class AudioLoader : public Behaviour {
public:
    /// The phone's sound folder, the built-in value of `audio.folder`.
    static constexpr const char* kDefaultFolder = "file:///data/user/0/com.brackwater.DUVO.Sundermere/files/";

    /// The file name given by the last playAudioFile.
    std::string filename;
    /// The folder of sound files, as a file address; from the `audio.folder` setting.
    std::string audioFolder;
    /// The sound loaded by this loader; empty until the first load completes.
    std::shared_ptr<AudioClip> audioClip;
    /// The sound player this loader adds to its object.
    AudioSource* audioSource = nullptr;

    AudioLoader();
    /// Remembers the name and starts loading (once per loader) and playing it. Returns at once.
    /// A name that is absolute or climbs out of the folder ("..") is refused with a logged error.
    void playAudioFile(const std::string& name);

    /// Whether `name` stays inside the sound folder (relative, no "..", no empty name).
    static bool isSafeFileName(const std::string& name);

    void start() override;
    void onDestroy() override;
    static void describe(Fields<AudioLoader>& f);

private:
    Sequence loadAndPlay(std::string address);
    AudioSource& source();
};

} // namespace gv
