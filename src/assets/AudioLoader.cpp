#include "assets/AudioLoader.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"

namespace gv {

AudioLoader::AudioLoader() {
    audioFolder = Engine::exists() ? Engine::current().settings().text("audio.folder") : kDefaultFolder;
}

void AudioLoader::describe(Fields<AudioLoader>& f) {
    f.add("filename", &AudioLoader::filename).add("audioFolder", &AudioLoader::audioFolder);
    f.method("playAudioFile", &AudioLoader::playAudioFile);
}

bool AudioLoader::isSafeFileName(const std::string& name) {
    if (name.empty()) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.find(':') != std::string::npos) return false; // "C:\..." or another address scheme
    for (const auto& part : splitAny(name, "/\\"))
        if (part == "..") return false;
    return true;
}

AudioSource& AudioLoader::source() {
    if (!audioSource) {
        audioSource = &gameObject().addComponent<AudioSource>();
        audioSource->volume = 0.3f;
    }
    return *audioSource;
}

void AudioLoader::start() { source(); }

void AudioLoader::onDestroy() {
    if (audioSource) audioSource->stop();
    audioClip.reset();
}

void AudioLoader::playAudioFile(const std::string& name) {
    filename = name;
    if (audioClip) {
        startSequence(loadAndPlay({}));
        return;
    }
    if (!isSafeFileName(name)) {
        Log::error("AudioLoader: sound file name \"" + name + "\" is not a name inside the sound folder; not played");
        return;
    }
    startSequence(loadAndPlay(audioFolder + name));
}

Sequence AudioLoader::loadAndPlay(std::string address) {
    if (!audioClip) {
        Log::info(address);
        AudioLoad load(address);
        // Polled from the next frame on, never inside the call: a load that the reading thread
        // happens to finish at once still completes at a frame, so two requests in one frame
        // always both load, however the threads are scheduled.
        do co_await nextFrame();
        while (!load.isDone());
        auto clip = load.clip();
        if (!clip) {
            Log::error("AudioLoader: cannot load sound " + address + ": " + load.error());
            co_return;
        }
        audioClip = std::move(clip);
        source().clip = audioClip;
    }
    source().play();
}

} // namespace gv
