// Sound players, clips and file loading. Voices of a sound player are timed in game time, so "is
// playing" follows each clip's length whether or not a device is sounding (the dummy driver in CI,
// or none at all); the device itself is backend/audio_device.cpp.
#include "platform/components/audio.hpp"

#include "platform/backend/audio_device.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_error.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/resources.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace gv {
namespace {

double gameTime() { return Engine::exists() ? Engine::current().clock().time() : 0.0; }

} // namespace

// ---- AudioClip ----

std::shared_ptr<AudioClip> AudioClip::decode(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    return AudioDevice::decode(bytes, name);
}

// ---- AudioSource ----

void AudioSource::prune() const {
    // Voices end by game time; the mutable bookkeeping is not part of the player's observable state.
    auto& self = const_cast<AudioSource&>(*this);
    const double now = gameTime();
    for (std::size_t i = 0; i < self.voices_.size();) {
        const Voice& v = self.voices_[i];
        const bool over = !v.loop && (!v.clip || now >= v.start + v.clip->length);
        if (!over) {
            ++i;
            continue;
        }
        if (i == 0 && self.mainPlaying_) self.mainPlaying_ = false;
        self.voices_.erase(self.voices_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void AudioSource::play() {
    if (mainPlaying_ && !voices_.empty()) {
        AudioDevice::stop(voices_.front().channel);
        voices_.erase(voices_.begin());
        mainPlaying_ = false;
    }
    if (!clip) return; // nothing to play: silent, as a player without a clip is
    Voice v{clip, gameTime(), volume, loop, AudioDevice::play(*clip, volume, loop)};
    voices_.insert(voices_.begin(), std::move(v));
    mainPlaying_ = true;
}

void AudioSource::stop() {
    for (auto& v : voices_) AudioDevice::stop(v.channel);
    voices_.clear();
    mainPlaying_ = false;
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
    if (!c) {
        Log::error("AudioSource: playOneShot was called without a clip");
        return;
    }
    prune();
    const float v = volume * volumeScale;
    voices_.push_back(Voice{c, gameTime(), v, false, AudioDevice::play(*c, v, false)});
}

bool AudioSource::isPlaying() const { return voiceCount() > 0; }

int AudioSource::voiceCount() const {
    prune();
    return static_cast<int>(voices_.size());
}

std::vector<std::pair<std::shared_ptr<AudioClip>, float>> AudioSource::voices() const {
    prune();
    std::vector<std::pair<std::shared_ptr<AudioClip>, float>> out;
    for (const Voice& v : voices_) out.emplace_back(v.clip, v.volume);
    return out;
}

AudioSource::~AudioSource() {
    for (auto& v : voices_) AudioDevice::stop(v.channel);
}

void AudioSource::describe(Fields<AudioSource>& f) {
    f.add("clip", &AudioSource::clip).add("volume", &AudioSource::volume).add("loop", &AudioSource::loop);
    // A player that plays on awake starts once its object is built (its clip is set by then).
    f.add("playOnAwake", std::function<void(AudioSource&, const json&, LoadContext&)>(
                             [](AudioSource& s, const json& j, LoadContext& ctx) {
                                 fromJson(j, s.playOnAwake, ctx);
                                 if (s.playOnAwake && ctx.deferred) {
                                     ObjectRef owner(ctx.object);
                                     AudioSource* src = &s;
                                     ctx.deferred->push_back([owner, src] {
                                         if (owner && src->playOnAwake && src->gameObject().activeInHierarchy()) src->play();
                                     });
                                 }
                             }));
}

// ---- AudioLoad ----

std::string fileAddressToPath(const std::string& address) {
    constexpr std::string_view scheme = "file://";
    if (address.compare(0, scheme.size(), scheme) != 0) return address;
    std::string rest = address.substr(scheme.size());
    if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
    return rest;
}

namespace {
// Loads whose thread has not yet released what it read; trivially destructible, so it can be read
// while the process ends.
std::atomic<int> loadsInFlight{0};
} // namespace

std::uint64_t maxSoundFileBytes() {
    if (!Engine::exists()) return kDefaultMaxSoundFileBytes;
    return static_cast<std::uint64_t>(Engine::current().settings().number("audio.maxFileBytes"));
}

std::string soundFileTooLarge(const std::string& path, std::uint64_t size, std::uint64_t limit) {
    if (size <= limit) return {};
    return "sound file " + excerpt(path) + " is " + std::to_string(size) + " bytes, more than audio.maxFileBytes (" +
           std::to_string(limit) + ")";
}

AudioLoad::AudioLoad(std::string address) : address_(std::move(address)) {
    // SDL's subsystems must not start on a worker while the frame thread starts others: open the
    // mixer here, on the caller's thread, before decoding moves off it.
    AudioDevice::available();
    const std::uint64_t limit = maxSoundFileBytes(); // the settings belong to the frame thread
    auto read = [address = address_, limit]() -> std::pair<std::shared_ptr<AudioClip>, std::string> {
        // Declared first, so it counts the load as ended only once every other local is gone.
        struct Ended {
            ~Ended() { loadsInFlight.fetch_sub(1); }
        } ended;
        // SDL keeps an error text per thread; this one is not SDL's, so it is freed here.
        struct ReleaseSdlState {
            ~ReleaseSdlState() { AudioDevice::releaseThreadState(); }
        } releaseSdlState;
        const std::string path = fileAddressToPath(address);
        // Read in one piece (a sound is tens or hundreds of kilobytes), so only from a file:
        // the size a folder reports is no size.
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (ec || !std::filesystem::is_regular_file(path, ec)) return {nullptr, "cannot open sound file " + path};
        if (std::string tooLarge = soundFileTooLarge(path, size, limit); !tooLarge.empty()) return {nullptr, tooLarge};
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes(size);
        if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
            return {nullptr, "cannot read sound file " + path};
        try {
            auto clip = AudioClip::decode(bytes, path);
            return {clip, {}};
        } catch (const std::exception& e) {
            return {nullptr, e.what()};
        }
    };
    loadsInFlight.fetch_add(1);
    try {
        future_ = std::async(std::launch::async, std::move(read)).share();
    } catch (...) { // no thread to run it: the load never started
        loadsInFlight.fetch_sub(1);
        throw;
    }
}

bool AudioLoad::waitForAll(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (loadsInFlight.load() > 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool AudioLoad::isDone() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

std::shared_ptr<AudioClip> AudioLoad::clip() { return isDone() ? future_.get().first : nullptr; }

std::string AudioLoad::error() const { return isDone() ? future_.get().second : std::string(); }

// ---- content ----

void fromJson(const json& j, std::shared_ptr<AudioClip>& v, LoadContext&) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_string()) throw GameError("a clip is given by its resource path");
    v = Engine::current().resources().clip(j.get<std::string>());
}

} // namespace gv
