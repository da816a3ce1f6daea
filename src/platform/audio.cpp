// Sound through SDL_mixer. Clips are decoded into mixer chunks in the device's format; voices of a
// sound player are timed in game time, so "is playing" follows each clip's length whether or not a
// device is sounding (the dummy driver in CI, or none at all).
#include "platform/audio.hpp"

#include "platform/audio_alsa.hpp"
#include "platform/engine.hpp"
#include "platform/game_error.hpp"
#include "platform/log.hpp"
#include "platform/resources.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace gv {
namespace {

constexpr int kFirstChannels = 32;
constexpr int kMaxChannels = 255; // a play handle keeps the channel in its low 8 bits

struct DeviceState {
    std::mutex mutex;
    bool tried = false;
    bool open = false;
    bool sdlAudioInited = false;
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    int mixChannels = 0;
    std::vector<std::uint32_t> generation; // per mixer channel: bumped by each play on it
};

DeviceState& device() {
    static DeviceState s;
    return s;
}

bool tryOpen(DeviceState& d) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    d.sdlAudioInited = true;
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        d.sdlAudioInited = false;
        return false;
    }
    return true;
}

// Whether the system can have a sound device at all. On Linux that takes a sound card (/dev/snd)
// or a sound server's socket (PulseAudio, PipeWire); without either every system driver fails,
// some of them slowly, so the dummy driver is taken at once. A driver named in SDL_AUDIODRIVER is
// always tried.
bool soundDevicePossible() {
#ifdef __linux__
    if (SDL_getenv("SDL_AUDIODRIVER") || SDL_getenv("PULSE_SERVER")) return true;
    std::error_code ec;
    if (std::filesystem::exists("/dev/snd", ec)) return true;
    if (const char* run = SDL_getenv("XDG_RUNTIME_DIR")) {
        const std::filesystem::path dir(run);
        if (std::filesystem::exists(dir / "pulse" / "native", ec) || std::filesystem::exists(dir / "pipewire-0", ec))
            return true;
    }
    return false;
#else
    return true;
#endif
}

// Opens the mixer once: on the system's driver, else on SDL's dummy driver so that decoding and
// timing still work. Caller holds d.mutex.
bool ensureOpenLocked(DeviceState& d) {
    if (d.tried) return d.open;
    d.tried = true;
    // When no device opens, the line below says so; ALSA's own account goes to the debug level.
    detail::routeAlsaErrorsToLog();
    Mix_Init(MIX_INIT_OGG);
    const bool possible = soundDevicePossible();
    bool ok = possible && tryOpen(d);
    if (!ok) {
        std::string why = possible ? Mix_GetError() : "no sound card and no sound server";
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        ok = tryOpen(d);
        if (ok) Log::info("Audio: no sound device (" + why + "); sound runs silently on the dummy driver");
        else Log::info("Audio: no sound device (" + why + "); sounds are decoded without a mixer and stay silent");
    }
    if (!ok) return false;
    Mix_QuerySpec(&d.frequency, &d.format, &d.channels);
    d.mixChannels = Mix_AllocateChannels(kFirstChannels);
    d.generation.assign(static_cast<std::size_t>(kMaxChannels + 1), 0);
    d.open = true;
    return true;
}

double gameTime() { return Engine::exists() ? Engine::current().clock().time() : 0.0; }

struct ChunkDeleter {
    void operator()(Mix_Chunk* c) const { Mix_FreeChunk(c); }
};

// WAV decoding without a mixer: SDL's own reader, converted to signed 16-bit samples.
std::shared_ptr<AudioClip> decodeWavWithoutMixer(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    SDL_AudioSpec wav;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &wav, &buf, &len))
        throw GameError("cannot decode sound " + name + ": " + SDL_GetError());
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16SYS, wav.channels, wav.freq) < 0) {
        SDL_FreeWAV(buf);
        throw GameError("cannot convert sound " + name + ": " + SDL_GetError());
    }
    std::vector<std::uint8_t> work(static_cast<std::size_t>(len) * static_cast<std::size_t>(std::max(1, cvt.len_mult)));
    std::memcpy(work.data(), buf, len);
    SDL_FreeWAV(buf);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(len);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) throw GameError("cannot convert sound " + name + ": " + SDL_GetError());
    const int outLen = cvt.needed ? cvt.len_cvt : static_cast<int>(len);
    if (outLen <= 0) throw GameError("cannot decode sound " + name + ": no samples (cut or empty file)");
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = wav.freq;
    clip->channels = wav.channels;
    clip->samples.resize(static_cast<std::size_t>(outLen) / 2);
    std::memcpy(clip->samples.data(), work.data(), clip->samples.size() * 2);
    clip->length = static_cast<double>(clip->samples.size()) / (static_cast<double>(wav.freq) * wav.channels);
    return clip;
}

} // namespace

// ---- AudioClip ----

std::shared_ptr<AudioClip> AudioClip::decode(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    if (bytes.empty()) throw GameError("cannot decode sound " + name + ": no data");
    auto& d = device();
    int frequency, channels;
    Uint16 format;
    {
        std::lock_guard lock(d.mutex);
        if (!ensureOpenLocked(d)) {
            if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
                throw GameError("cannot decode sound " + name + ": OGG needs the sound mixer, which did not open");
            return decodeWavWithoutMixer(bytes, name);
        }
        frequency = d.frequency;
        channels = d.channels;
        format = d.format;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) throw GameError("cannot read sound " + name + ": " + SDL_GetError());
    // The mixer does not close the reader on every failure (bytes of no known format), so it is
    // closed here.
    Mix_Chunk* raw = Mix_LoadWAV_RW(rw, 0);
    SDL_RWclose(rw);
    if (!raw) throw GameError("cannot decode sound " + name + ": " + Mix_GetError());
    std::shared_ptr<Mix_Chunk> chunk(raw, ChunkDeleter{});
    if (chunk->alen == 0) throw GameError("cannot decode sound " + name + ": no samples (cut or empty file)");

    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = frequency;
    clip->channels = channels;
    const int bytesPerSample = SDL_AUDIO_BITSIZE(format) / 8;
    const double frameBytes = static_cast<double>(bytesPerSample) * channels;
    clip->length = frameBytes > 0 && frequency > 0 ? static_cast<double>(chunk->alen) / frameBytes / frequency : 0.0;
    if (format == AUDIO_S16SYS) {
        clip->samples.resize(chunk->alen / 2);
        if (!clip->samples.empty()) std::memcpy(clip->samples.data(), chunk->abuf, clip->samples.size() * 2);
    }
    clip->backendData = chunk;
    return clip;
}

// ---- AudioDevice ----

bool AudioDevice::available() {
    auto& d = device();
    std::lock_guard lock(d.mutex);
    return ensureOpenLocked(d);
}

int AudioDevice::play(const AudioClip& clip, float volume, bool loop) {
    auto& d = device();
    std::lock_guard lock(d.mutex);
    if (!ensureOpenLocked(d) || !clip.backendData) return -1;
    auto* chunk = static_cast<Mix_Chunk*>(clip.backendData.get());
    int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 && d.mixChannels < kMaxChannels) {
        d.mixChannels = Mix_AllocateChannels(std::min(kMaxChannels, d.mixChannels * 2));
        ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    }
    if (ch < 0 || ch > kMaxChannels) return -1; // every channel busy: this voice stays silent
    Mix_Volume(ch, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
    const std::uint32_t gen = ++d.generation[static_cast<std::size_t>(ch)] & 0x7fffff;
    return static_cast<int>((gen << 8) | static_cast<std::uint32_t>(ch));
}

void AudioDevice::stop(int handle) {
    if (handle < 0) return;
    auto& d = device();
    std::lock_guard lock(d.mutex);
    if (!d.open) return;
    const auto ch = static_cast<std::size_t>(handle & 0xff);
    const auto gen = static_cast<std::uint32_t>(handle) >> 8;
    // A channel that was handed to a newer play since belongs to that play now.
    if (ch < d.generation.size() && (d.generation[ch] & 0x7fffff) == gen) Mix_HaltChannel(static_cast<int>(ch));
}

void AudioDevice::shutdown() {
    auto& d = device();
    std::lock_guard lock(d.mutex);
    if (d.open) {
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
    }
    if (d.sdlAudioInited) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    d.open = false;
    d.sdlAudioInited = false;
    d.tried = false;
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

AudioLoad::AudioLoad(std::string address) : address_(std::move(address)) {
    // SDL's subsystems must not start on a worker while the frame thread starts others: open the
    // mixer here, on the caller's thread, before decoding moves off it.
    AudioDevice::available();
    auto read = [address = address_]() -> std::pair<std::shared_ptr<AudioClip>, std::string> {
        // Declared first, so it counts the load as ended only once every other local is gone.
        struct Ended {
            ~Ended() { loadsInFlight.fetch_sub(1); }
        } ended;
        // SDL keeps an error text per thread; this one is not SDL's, so it is freed here.
        struct ReleaseSdlState {
            ~ReleaseSdlState() { SDL_TLSCleanup(); }
        } releaseSdlState;
        const std::string path = fileAddressToPath(address);
        // Read in one piece (a sound is tens or hundreds of kilobytes), so only from a file:
        // the size a folder reports is no size.
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (ec || !std::filesystem::is_regular_file(path, ec)) return {nullptr, "cannot open sound file " + path};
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
