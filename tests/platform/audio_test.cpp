// Sound with whatever driver the machine has (the dummy one in CI): decoding, voices timed in game
// time, one-shots overlapping, loading off the frame thread, clips from content.
#include "platform/backend/audio_device.hpp"
#include "platform/components/audio.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_error.hpp"
#include "platform/core/log.hpp"
#include "platform/io/resources.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace gv;

namespace {

// Low byte first, the order in which RIFF files hold their numbers. Masking an int keeps its two's
// complement bits, so negative samples come out right: -2 gives fe ff.
void put16(std::vector<std::uint8_t>& b, int v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
// Low byte first as in put16. The value is unsigned, so sizes past 2 GB shift down without a sign
// bit coming in.
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}

// A PCM WAV file of a 440 Hz tone.
std::vector<std::uint8_t> wav(double seconds, int rate = 22050, int channels = 1, int bits = 16) {
    // Rounded rather than cut, so a product that lands just under a whole number loses no frame:
    // 0.3 s at 22050 Hz gives 6615 frames.
    const auto frames = static_cast<std::uint32_t>(std::lround(seconds * rate));
    const std::uint32_t bytesPerFrame = static_cast<std::uint32_t>(channels * bits / 8);
    const std::uint32_t dataBytes = frames * bytesPerFrame;
    std::vector<std::uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own tag and length field, 8 bytes, so it is the 44-byte header
    // less 8, plus the samples.
    put32(b, 36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The length of the format block that follows: six fields, 16 bytes. The first field, 1,
    // stands for uncompressed PCM.
    put32(b, 16);
    put16(b, 1);
    put16(b, channels);
    put32(b, static_cast<std::uint32_t>(rate));
    // Bytes per second and then bytes per frame. Both must agree with rate, channels and bits:
    // 44100 Hz stereo at 16 bits gives 176400 and 4.
    put32(b, static_cast<std::uint32_t>(rate) * bytesPerFrame);
    put16(b, static_cast<int>(bytesPerFrame));
    put16(b, bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Half of full scale: 16-bit samples peak near 16383, well clear of the 8000 that the
        // decoding checks ask for.
        const double s = std::sin(2 * 3.14159265358979 * 440 * i / rate) * 0.5;
        // The same value goes to each channel in turn, which gives the interleaved frames a WAV
        // file holds.
        for (int c = 0; c < channels; ++c) {
            // WAV keeps 16-bit samples signed around 0 but 8-bit ones unsigned around 128, so at
            // this volume the 8-bit bytes run from 64 to 191.
            if (bits == 16) put16(b, static_cast<int>(s * 32767));
            else b.push_back(static_cast<std::uint8_t>(128 + s * 127));
        }
    }
    return b;
}

// The random suffix keeps runs at the same time out of each other's files. The caller removes the
// folder at its end.
std::filesystem::path tempDir() {
    auto d = std::filesystem::temp_directory_path() / ("gv_audio_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(d);
    return d;
}

// The stream closes when the function returns, so the bytes are on file before a loader opens it.
void writeFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Frames of 0.02 s of game time; sound players on one object.
struct AudioFixture : ::testing::Test {
    Engine engine;
    // A scene has to be loaded before source() can create its object. The fixed duration makes
    // frame counts exact, however long a frame takes on the machine.
    AudioFixture() {
        engine.setSceneList({{"audio", [](Scene&) {}}});
        engine.loadScene(0);
        engine.clock().setFixedFrameDuration(0.02);
    }
    // Made on the first call, then the same player is returned, so a test may call it again. The
    // scene owns the component and source_ just points at it.
    AudioSource& source() {
        if (!source_) source_ = &engine.scene()->createObject("speaker").addComponent<AudioSource>();
        return *source_;
    }
    // Frames until `src` stops playing (at most `limit`).
    int framesUntilSilent(const AudioSource& src, int limit = 1000) {
        // The state is read before each frame, so a player that is already silent gives 0, and one
        // that does not stop gives `limit` instead of hanging the test.
        int n = 0;
        while (src.isPlaying() && n < limit) {
            engine.frame();
            ++n;
        }
        return n;
    }
    AudioSource* source_ = nullptr;
};

} // namespace

// The cases cross mono and stereo with 8 and 16 bits at four rates, since the header's byte counts
// depend on all three.
TEST(AudioClipDecode, WavLengthFollowsTheSamplesWhateverTheFormat) {
    struct Case {
        double seconds;
        int rate, channels, bits;
    } cases[] = {{0.5, 22050, 1, 16}, {0.25, 44100, 2, 16}, {1.0, 11025, 1, 8}, {0.1, 48000, 2, 8}};
    for (const Case& c : cases) {
        auto clip = AudioClip::decode(wav(c.seconds, c.rate, c.channels, c.bits), "tone.wav");
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name, "tone.wav");
        EXPECT_NEAR(clip->length, c.seconds, 0.005) << c.rate << " Hz, " << c.channels << " ch, " << c.bits << " bit";
        EXPECT_GT(clip->sampleRate, 0);
        EXPECT_GT(clip->channels, 0);
        // The samples are the tone itself, in the clip's own rate and channel count.
        ASSERT_FALSE(clip->samples.empty());
        // Samples are interleaved, so seconds are samples / (rate * channels): 22050 samples at
        // 44100 Hz stereo are 0.25 s. The clip's own rate is used because decoding may convert the
        // file's.
        EXPECT_NEAR(static_cast<double>(clip->samples.size()) / (clip->sampleRate * clip->channels), clip->length, 0.005);
        // A buffer of the right length could still be silent. The tone was written with a peak
        // near 16383, so 8000 leaves room for conversion.
        const auto peak = *std::max_element(clip->samples.begin(), clip->samples.end());
        EXPECT_GT(peak, 8000);
    }
}

TEST(AudioClipDecode, OggIsDecodedToItsLength) {
    // Half a second of a 440 Hz tone, Vorbis, 22050 Hz mono.
    std::ifstream in(std::string(GV_SOURCE_DIR) + "/tests/fixtures/platform/tone_440hz_0.5s.ogg", std::ios::binary);
    ASSERT_TRUE(in);
    // The stream buffer iterators take each byte as it is, with no whitespace skipped. The extra
    // parentheses keep the line from being read as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto clip = AudioClip::decode(bytes, "tone.ogg");
    EXPECT_NEAR(clip->length, 0.5, 0.01);
    ASSERT_FALSE(clip->samples.empty());
    EXPECT_GT(*std::max_element(clip->samples.begin(), clip->samples.end()), 8000);
    // A cut file is an error, not a silent clip.
    for (double kept : {0.9, 0.5, 0.05}) {
        // A prefix of the file: the longer ones end within the sound data, the shortest keeps a
        // twentieth of the bytes.
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * kept));
        EXPECT_THROW(AudioClip::decode(cut, "cut.ogg"), GameError) << kept;
    }
}

namespace {
// The largest single allocation that SDL (and its sound mixer) asked for while counting.
std::atomic<std::size_t> largestSdlAllocation{0};
// SDL's own functions, filled in before the counting ones are installed. The counting ones forward
// to them, and they are put back afterwards.
SDL_malloc_func realMalloc;
SDL_calloc_func realCalloc;
SDL_realloc_func realRealloc;
SDL_free_func realFree;
// Raises the maximum without a lock, as SDL may allocate on several threads. A failed exchange
// loads the current value into `seen`, so the loop ends as soon as another thread has recorded
// something at least as large.
void noteSize(std::size_t n) {
    for (std::size_t seen = largestSdlAllocation; n > seen && !largestSdlAllocation.compare_exchange_weak(seen, n);) {}
}
// The comma operator records the size before forwarding, so a request counts even when the
// allocation then fails.
void* countingMalloc(std::size_t n) { return noteSize(n), realMalloc(n); }
void* countingCalloc(std::size_t k, std::size_t n) { return noteSize(k * n), realCalloc(k, n); }
void* countingRealloc(void* p, std::size_t n) { return noteSize(n), realRealloc(p, n); }
} // namespace

TEST(AudioClipDecode, AChunkThatClaimsMoreThanTheFileHoldsIsReadAsFarAsTheFileGoes) {
    // 0.05 s of samples whose data chunk claims 3 GB: SDL's reader allocates what a chunk claims.
    auto bytes = wav(0.05);
    const std::uint32_t claimed = 3'000'000'000u;
    // Bytes 40 to 43 hold the data chunk's length in the 44-byte header that wav() writes. The
    // samples after them stay as they were.
    for (int i = 0; i < 4; ++i) bytes[40 + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
    SDL_GetMemoryFunctions(&realMalloc, &realCalloc, &realRealloc, &realFree);
    largestSdlAllocation = 0;
    SDL_SetMemoryFunctions(countingMalloc, countingCalloc, countingRealloc, realFree); // frees go to the same allocator
    std::shared_ptr<AudioClip> clip;
    // An error is turned into a test failure here instead of leaving the test, so that SDL's own
    // allocator is put back below.
    try {
        clip = AudioClip::decode(bytes, "claims.wav");
    } catch (const GameError& e) {
        ADD_FAILURE() << e.what();
    }
    // Restored before the first ASSERT, which returns from the test when it fails and would leave
    // the counting functions installed for later tests.
    SDL_SetMemoryFunctions(realMalloc, realCalloc, realRealloc, realFree);
    ASSERT_TRUE(clip);
    EXPECT_NEAR(clip->length, 0.05, 0.002) << "the samples that are there";
    // 1 MiB lies far above the 2 KB or so of real samples and far below the 3 GB claimed, so small
    // working buffers pass and a buffer of the claimed size does not.
    EXPECT_LT(largestSdlAllocation.load(), std::size_t{1} << 20) << "no allocation of what the chunk claims";
}

TEST(AudioClipDecode, UndecodableBytesAreAnError) {
    EXPECT_THROW(AudioClip::decode({}, "empty.wav"), GameError);
    EXPECT_THROW(AudioClip::decode({'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'}, "junk.wav"), GameError);
    auto truncatedHeader = wav(0.1);
    // 20 bytes end just after the format block's length field: the header announces 16 more bytes
    // that are not there.
    truncatedHeader.resize(20);
    EXPECT_THROW(AudioClip::decode(truncatedHeader, "cut.wav"), GameError);
    try {
        AudioClip::decode({'x'}, "named.ogg");
        FAIL();
    } catch (const GameError& e) {
        // The name handed to decode() has to be in the message, as the bytes alone do not tell
        // which sound failed.
        EXPECT_NE(std::string(e.what()).find("named.ogg"), std::string::npos);
    }
    // Other formats than WAV and OGG never reach a decoder, whatever the mixer could read.
    for (const std::string head : {"fLaC\0\0\0\x22", "ID3\x04\0\0\0\0\0\0", "RIFF\0\0\0\0AVI LIST"}) {
        try {
            AudioClip::decode(std::vector<std::uint8_t>(head.begin(), head.end()), "other.wav");
            ADD_FAILURE() << head;
        } catch (const GameError& e) {
            EXPECT_NE(std::string(e.what()).find("not a WAV or OGG file"), std::string::npos) << e.what();
        }
    }
}

TEST_F(AudioFixture, PlayingEndsAfterTheClipLengthInGameTime) {
    auto clip = AudioClip::decode(wav(0.11), "short.wav");
    auto& src = source();
    src.clip = clip;
    EXPECT_FALSE(src.isPlaying());
    src.play();
    EXPECT_TRUE(src.isPlaying());
    EXPECT_EQ(src.voiceCount(), 1);
    // 0.11 s at 0.02 s per frame: still playing at 0.10 s, silent at 0.12 s.
    EXPECT_EQ(framesUntilSilent(src), 6);
    EXPECT_EQ(src.voiceCount(), 0);
}

TEST_F(AudioFixture, PlayRestartsTheMainVoice) {
    auto& src = source();
    src.clip = AudioClip::decode(wav(0.11), "short.wav");
    src.play();
    // 0.06 s of the 0.11 s clip go by. Had the second play() kept the old start time, three more
    // frames would end it instead of six.
    engine.runFrames(3);
    src.play();
    // The main voice is replaced, not joined by a second one; overlapping is what playOneShot is
    // for.
    EXPECT_EQ(src.voiceCount(), 1);
    EXPECT_EQ(framesUntilSilent(src), 6);
}

TEST_F(AudioFixture, OneShotsOverlapEachOtherAndTheMainVoice) {
    auto& src = source();
    src.volume = 0.5f;
    auto boom = AudioClip::decode(wav(0.21), "boom.wav");
    src.clip = AudioClip::decode(wav(0.11), "short.wav");
    src.play();
    src.playOneShot(boom, 0.2f);
    engine.runFrames(2);
    src.playOneShot(boom, 0.2f);
    EXPECT_EQ(src.voiceCount(), 3);
    engine.runFrames(4); // 0.12 s: the main voice (0.11 s) is over
    EXPECT_EQ(src.voiceCount(), 2);
    engine.runFrames(5); // 0.22 s: the first one-shot (0.21 s) too
    EXPECT_EQ(src.voiceCount(), 1);
    // isPlaying() counts one-shots too: the main voice ended at 0.12 s, yet the player is still
    // playing.
    EXPECT_TRUE(src.isPlaying());
    // The second one-shot began at 0.04 s and lasts 0.21 s, so it is over at 0.25 s; these two
    // frames reach 0.26 s.
    engine.runFrames(2);
    EXPECT_FALSE(src.isPlaying());
}

TEST_F(AudioFixture, LoopingPlaysUntilStopped) {
    auto& src = source();
    src.clip = AudioClip::decode(wav(0.05), "loop.wav");
    src.loop = true;
    src.play();
    // 0.4 s, eight times the length of the clip.
    engine.runFrames(20);
    EXPECT_TRUE(src.isPlaying());
    // With a one-shot beside the looping voice, the checks below show that stop() ends both kinds.
    src.playOneShot(src.clip);
    src.stop();
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(src.voiceCount(), 0);
}

TEST_F(AudioFixture, APausedEngineIsSilentUntilItResumes) {
    // audibleVoices() asks the mixer rather than the game clock, so without a mixer there is
    // nothing to count.
    if (!AudioDevice::available()) GTEST_SKIP() << "no sound mixer, not even on the dummy driver";
    auto& src = source();
    src.clip = AudioClip::decode(wav(0.05), "loop.wav");
    src.loop = true;
    src.play();
    EXPECT_EQ(AudioDevice::audibleVoices(), 1);
    engine.pause();
    EXPECT_EQ(AudioDevice::audibleVoices(), 0);
    src.playOneShot(src.clip); // started while paused: it waits too
    EXPECT_EQ(AudioDevice::audibleVoices(), 0);
    engine.resume();
    // No frame has run since play(), so no game time has passed and the 0.05 s one-shot is still
    // due in full next to the loop.
    EXPECT_EQ(AudioDevice::audibleVoices(), 2);
    src.stop();
}

TEST_F(AudioFixture, NothingToPlayIsSilentAndAOneShotWithoutClipIsLogged) {
    auto& src = source();
    // play() without a clip does nothing, whereas playOneShot(nullptr) below also logs an error.
    // Neither throws.
    src.play();
    EXPECT_FALSE(src.isPlaying());
    LogCapture log;
    src.playOneShot(nullptr);
    EXPECT_TRUE(log.hasError("clip"));
    EXPECT_FALSE(src.isPlaying());
}

TEST_F(AudioFixture, PlayersOnDestroyedObjectsStopCleanly) {
    auto& obj = engine.scene()->createObject("temp");
    auto& src = obj.addComponent<AudioSource>();
    src.clip = AudioClip::decode(wav(1), "long.wav");
    src.play();
    src.playOneShot(src.clip);
    // Removal comes at the end of the next frame, at 0.02 s, so the player is destroyed while both
    // of its 1 s voices are still running.
    engine.destroy(obj);
    engine.frame();
    EXPECT_EQ(engine.scene()->findAny("temp"), nullptr);
}

TEST(AudioFileAddress, FileAddressesBecomePaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"file:///data/user/0/files/gun01.wav", "/data/user/0/files/gun01.wav"},
        {"file://tmp/a.wav", "/tmp/a.wav"},
        {"/plain/path.wav", "/plain/path.wav"},
        {"relative/b.ogg", "relative/b.ogg"},
        {"file:///", "/"},
    };
    for (auto& [address, path] : cases) EXPECT_EQ(fileAddressToPath(address), path) << address;
}

TEST_F(AudioFixture, LoadingAFileAddressCompletesOffTheFrameThread) {
    const auto dir = tempDir();
    writeFile(dir / "gun01.wav", wav(0.3));
    writeFile(dir / "broken.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
    struct Case {
        std::string address;
        bool ok;
        std::string errorPart;
    } cases[] = {
        {"file://" + (dir / "gun01.wav").string(), true, ""},
        {(dir / "gun01.wav").string(), true, ""},
        {"file://" + (dir / "missing.wav").string(), false, "missing.wav"},
        {"file://" + (dir / "broken.wav").string(), false, "broken.wav"},
        {"file://" + dir.string(), false, "cannot open sound file"}, // a folder
    };
    for (const Case& c : cases) {
        AudioLoad load(c.address);
        EXPECT_EQ(load.address(), c.address);
        // Polled once per frame, as the game does; the frames are not what the load waits for.
        for (int i = 0; i < 2000 && !load.isDone(); ++i) {
            // Up to 2000 rounds of 5 ms give a slow machine at least 10 s. The loop ends at the
            // first poll that finds the load done.
            engine.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(load.isDone()) << c.address;
        if (c.ok) {
            ASSERT_TRUE(load.clip()) << load.error();
            EXPECT_NEAR(load.clip()->length, 0.3, 0.005);
            // A finished load has one of two outcomes: a clip and an empty error, or no clip and
            // an error that says why.
            EXPECT_EQ(load.error(), "");
        } else {
            EXPECT_FALSE(load.clip());
            EXPECT_NE(load.error().find(c.errorPart), std::string::npos) << load.error();
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(AudioFileSize, SoundFilesPastTheLimitAreRefusedBeforeTheyAreRead) {
    const auto dir = tempDir();
    writeFile(dir / "short.wav", wav(0.3));  // 13274 bytes
    writeFile(dir / "long.wav", wav(1.0));   // 44144 bytes
    // A file of more than 4 GiB (sparse: it takes no room): its size is not cut to 32 bits.
    writeFile(dir / "huge.wav", wav(0.3));
    // The size becomes 2^32 + 100 bytes. Cut to 32 bits it would read as 100 and slip under the
    // limit of 20000.
    std::filesystem::resize_file(dir / "huge.wav", (std::uint64_t{1} << 32) + 100);
    Settings settings = Settings::defaults();
    // Between the sizes of the short and the long file. It goes into the settings before the
    // engine is built from them.
    settings.set("audio.maxFileBytes", "20000");
    Engine engine(settings);
    engine.setSceneList({{"audio", [](Scene&) {}}});
    engine.loadScene(0);
    // No frames run here, so a load has to finish without the engine's help. Returns whether there
    // is a clip, and the error text.
    const auto loaded = [&](const std::string& name) {
        AudioLoad load("file://" + (dir / name).string());
        for (int i = 0; i < 2000 && !load.isDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::pair(load.clip() != nullptr, load.error());
    };
    EXPECT_TRUE(loaded("short.wav").first);
    const auto [ok, error] = loaded("long.wav");
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("long.wav is 44144 bytes, more than audio.maxFileBytes (20000)"), std::string::npos) << error;
    EXPECT_NE(loaded("huge.wav").second.find("is 4294967396 bytes"), std::string::npos);

    // Content clips are held to it too.
    Resources content({dir});
    // Content names carry no extension: "short" finds short.wav. A refusal comes as an exception
    // here, not as an error text as with AudioLoad.
    EXPECT_NO_THROW(content.clip("short"));
    try {
        content.clip("long");
        ADD_FAILURE() << "a content clip past the limit was read";
    } catch (const GameError& e) {
        EXPECT_NE(std::string(e.what()).find("more than audio.maxFileBytes (20000)"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(dir);
}

TEST_F(AudioFixture, WaitingForAllLoadsEndsWhenEveryReadHasEndedWhateverItsOutcome) {
    const auto dir = tempDir();
    writeFile(dir / "gun01.wav", wav(0.3));
    writeFile(dir / "broken.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
    {
        std::vector<std::unique_ptr<AudioLoad>> loads;
        for (const char* name : {"gun01.wav", "missing.wav", "broken.wav", ""}) // "" names the folder
            loads.push_back(std::make_unique<AudioLoad>("file://" + (dir / name).string()));
        EXPECT_TRUE(AudioLoad::waitForAll(std::chrono::seconds(30)));
        for (auto& load : loads) {
            // waitForAll speaks of the reads. Each load still gets up to 2 s or so to report
            // itself done.
            for (int i = 0; i < 2000 && !load->isDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(load->isDone()) << load->address();
        }
    }
    // A load dropped before its result was taken still ends its read.
    { AudioLoad dropped("file://" + (dir / "gun01.wav").string()); }
    // A timeout of 0 leaves no time to wait, so no read may be pending any more once the dropped
    // load's scope has closed.
    EXPECT_TRUE(AudioLoad::waitForAll(std::chrono::milliseconds(0)));
    std::filesystem::remove_all(dir);
}

TEST_F(AudioFixture, ContentSetsClipAndPlayOnAwakeStartsThePlayer) {
    const auto dir = tempDir();
    std::filesystem::create_directories(dir / "Audio");
    writeFile(dir / "Audio" / "boom.wav", wav(0.21));
    // Clip names in content are looked up below this folder, so "Audio/boom" becomes
    // Audio/boom.wav.
    engine.resources().setRoots({dir});
    auto& obj = ContentLoader::build(*engine.scene(), json::parse(R"({"name": "AudioObject", "components": [
        {"type": "AudioSource", "clip": "Audio/boom", "volume": 0.3, "playOnAwake": true}]})"));
    auto* src = obj.getComponent<AudioSource>();
    ASSERT_TRUE(src);
    ASSERT_TRUE(src->clip);
    EXPECT_NEAR(src->clip->length, 0.21, 0.005);
    EXPECT_FLOAT_EQ(src->volume, 0.3f);
    EXPECT_TRUE(src->isPlaying());
    // 0.21 s at 0.02 s a frame is 10.5 frames, so the voice is still there after ten and gone
    // after eleven.
    EXPECT_EQ(framesUntilSilent(*src), 11);

    auto& quiet = ContentLoader::build(*engine.scene(), json::parse(R"({"name": "Quiet", "components": [
        {"type": "AudioSource", "clip": "Audio/boom"}]})"));
    // playOnAwake is off unless the content turns it on.
    EXPECT_FALSE(quiet.getComponent<AudioSource>()->isPlaying());
    EXPECT_THROW(ContentLoader::build(*engine.scene(), json::parse(R"({"name": "Bad", "components": [
        {"type": "AudioSource", "clip": "Audio/none"}]})")),
                 GameError);
    std::filesystem::remove_all(dir);
}
