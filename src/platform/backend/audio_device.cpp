// The sound device through SDL_mixer. The mixer opens once, on the first use: on the system's
// driver, else on SDL's dummy driver so that decoding and timing still work. Clips are decoded into
// mixer chunks in the device's format.
#include "platform/backend/audio_device.hpp"

#include "platform/backend/audio_alsa.hpp"
#include "platform/core/game_error.hpp"
#include "platform/core/log.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>

namespace gv {
namespace {

constexpr int kFirstChannels = 32;
constexpr int kMaxChannels = 255; // a play handle keeps the channel in its low 8 bits

struct DeviceState {
    std::mutex mutex;
    bool tried = false;
    bool open = false;
    bool sdlAudioInited = false;
    bool paused = false;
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



// The mixer marks a channel paused with SDL's tick count, and a count of 0 (the first millisecond
// after SDL's clock started) reads as not paused: the clock is let pass 0 first.
void pauseChannels(int channel) {
    for (int i = 0; i < 5 && SDL_GetTicks() == 0; ++i) SDL_Delay(1);
    Mix_Pause(channel);
}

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

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}
void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A WAV file whose chunks claim more bytes than the file holds, with those lengths cut to what is
// there; nullopt when every length fits. SDL's reader allocates what a chunk claims before it
// reads, so an 800-byte file that claims 3 GB of samples would make a 3 GB allocation; cut to the
// file, the samples that are there still play, as they do for any file cut short.
std::optional<std::vector<std::uint8_t>> withChunksInFile(const std::vector<std::uint8_t>& bytes) {
    std::optional<std::vector<std::uint8_t>> out;
    const auto fix = [&](std::size_t at, std::uint32_t length) {
        if (!out) out = bytes;
        putLe32(out->data() + at, length);
    };
    if (le32(bytes.data() + 4) > bytes.size() - 8) fix(4, static_cast<std::uint32_t>(bytes.size() - 8));
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint64_t length = le32(bytes.data() + at + 4);
        const std::uint64_t room = bytes.size() - at - 8;
        if (length > room) {
            fix(at + 4, static_cast<std::uint32_t>(room));
            break;
        }
        at += 8 + static_cast<std::size_t>(length) + (length & 1); // chunks are padded to even lengths
    }
    return out;
}

} // namespace

std::shared_ptr<AudioClip> AudioDevice::decode(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    if (bytes.empty()) throw GameError("cannot decode sound " + name + ": no data");
    // WAV and OGG only: the mixer's other readers (MP3, FLAC, MOD, ...) never see a sound file.
    const bool wave = bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
    const bool ogg = bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
    if (!wave && !ogg) throw GameError("cannot decode sound " + name + ": not a WAV or OGG file");
    // SDL's readers take the size as an int.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw GameError("cannot decode sound " + name + ": " + std::to_string(bytes.size()) + " bytes are more than a decoder takes");
    if (wave)
        if (auto fitted = withChunksInFile(bytes)) return decode(*fitted, name);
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
    if (d.paused) pauseChannels(ch);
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

void AudioDevice::setPaused(bool paused) {
    auto& d = device();
    std::lock_guard lock(d.mutex);
    d.paused = paused;
    if (!d.open) return;
    if (paused) pauseChannels(-1);
    else Mix_Resume(-1);
}

int AudioDevice::audibleVoices() {
    auto& d = device();
    std::lock_guard lock(d.mutex);
    return d.open ? std::max(0, Mix_Playing(-1) - Mix_Paused(-1)) : 0;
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

void AudioDevice::releaseThreadState() { SDL_TLSCleanup(); }

} // namespace gv
