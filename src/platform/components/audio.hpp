#pragma once
// Sound: clips, sound players on objects, one-shots and file loading off the frame thread.
// "Is playing" follows each clip's length in game time, with or without a sound device.
#include "platform/core/registry.hpp"

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace gv {

/// The largest sound file read (setting `audio.maxFileBytes`): a sound is tens or hundreds of
/// kilobytes, and a file is read whole and decoded whole, into memory several times its size.
constexpr std::uint64_t kDefaultMaxSoundFileBytes = 16u << 20;
/// The current engine's `audio.maxFileBytes` (the default without an engine or with a bad value);
/// never above what the decoders can take (2^31 - 1 bytes).
std::uint64_t maxSoundFileBytes();
/// "" when a sound file of `size` bytes may be read, else why not (its size and the setting).
std::string soundFileTooLarge(const std::string& path, std::uint64_t size, std::uint64_t limit);

/// A decoded sound. The backend keeps its own playable copy behind `backendData`.
class AudioClip {
public:
    std::string name;
    double length = 0; // seconds
    int sampleRate = 22050;
    int channels = 1;
    std::vector<std::int16_t> samples; // interleaved
    std::shared_ptr<void> backendData;
    /// Decodes WAV or OGG bytes. Throws GameError when undecodable.
    static std::shared_ptr<AudioClip> decode(const std::vector<std::uint8_t>& bytes, const std::string& name);
};

/// Plays clips at its object.
class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;
    /// Plays `clip` from the start (stops the previous play of the main voice).
    void play();
    void stop();
    /// Plays a clip once, overlapping anything playing, at volume * volumeScale.
    void playOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale = 1);
    bool isPlaying() const;
    /// Number of voices still sounding (main and one-shots).
    int voiceCount() const;
    /// The voices still sounding, oldest first: each one's clip and the volume it plays at.
    std::vector<std::pair<std::shared_ptr<AudioClip>, float>> voices() const;
    ~AudioSource() override;
    static void describe(Fields<AudioSource>& f);

private:
    struct Voice {
        std::shared_ptr<AudioClip> clip;
        double start;
        float volume;
        bool loop;
        int channel; // backend channel or -1
    };
    std::vector<Voice> voices_; // voices_[0] is the main voice when mainPlaying_
    bool mainPlaying_ = false;
    void prune() const;
};

/// Loads a sound file from a file address ("file:///abs/path" or a plain path) off the frame thread.
class AudioLoad {
public:
    explicit AudioLoad(std::string address);
    bool isDone() const;
    /// The clip, or null when the file was missing or undecodable (after isDone()).
    std::shared_ptr<AudioClip> clip();
    std::string error() const;
    const std::string& address() const { return address_; }

    /// Waits, at most `limit`, until no load of the process is reading or decoding; true when none
    /// is. For a process that ends without destroying what holds its loads (a destroyed load waits
    /// for its own read): ending in the middle of a read leaves that read's buffers unreleased.
    static bool waitForAll(std::chrono::milliseconds limit);

private:
    std::string address_;
    std::shared_future<std::pair<std::shared_ptr<AudioClip>, std::string>> future_;
};

/// Turns a file address into a path: "file:///a/b" -> "/a/b", "file://a/b" -> "/a/b", plain paths as is.
std::string fileAddressToPath(const std::string& address);

void fromJson(const json& j, std::shared_ptr<AudioClip>& v, LoadContext&);

} // namespace gv
