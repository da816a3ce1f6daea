// Sound files from the host's folder and the stage's fixed sounds.
#include "assets/Audio.hpp"
#include "assets/AudioLoader.hpp"
#include "stage/StageFixture.hpp"

#include <chrono>
#include <thread>

namespace gv::test {
namespace {

// Files load on a background thread: run frames until the load has been taken up (bounded).
void framesUntilLoaded(StageHarness& stage, const AudioLoader& loader) {
    // Gives up after 5000 frames, with a 1 ms sleep after each one that brings no clip, so a stuck
    // load costs at least 5 seconds. It reports no failure itself: callers must check audioClip
    // afterwards.
    for (int i = 0; i < 5000 && !loader.audioClip; ++i) {
        stage.frames(1);
        if (!loader.audioClip) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The loader belongs to an object in the stage's scene, so the reference must not be used after
// the stage is gone.
AudioLoader& effectWithLoader(StageHarness& stage) {
    GameObject& fx = stage.scene().createObject("MuzzleFlash_mg");
    return fx.addComponent<AudioLoader>();
}

TEST(SoundFiles, LoadsFromTheFolderAddressLogsItAndPlays) {
    StageHarness stage;
    AudioLoader& loader = effectWithLoader(stage);
    // GV_GEN_DIR must be a string literal, because it is joined to its neighbours at compile time.
    // The closing slash lets the tests append a file name directly.
    const std::string folder = "file://" GV_GEN_DIR "/files/";
    EXPECT_EQ(loader.audioFolder, folder);
    loader.playAudioFile("gun01.wav");
    EXPECT_EQ(loader.filename, "gun01.wav");
    EXPECT_TRUE(stage.log.contains(folder + "gun01.wav"));
    framesUntilLoaded(stage, loader);
    ASSERT_TRUE(loader.audioClip);
    ASSERT_TRUE(loader.audioSource);
    EXPECT_FLOAT_EQ(loader.audioSource->volume, 0.3f);
    EXPECT_EQ(loader.audioSource->clip, loader.audioClip);
    EXPECT_TRUE(loader.audioSource->isPlaying());

    // One file per loader: another name replays the first clip without loading.
    const auto first = loader.audioClip;
    // Without this, the log check further down would also see entries from the first request.
    stage.log.clear();
    loader.playAudioFile("mg01.wav");
    // The name follows the latest request even though the clip stays that of the first one.
    EXPECT_EQ(loader.filename, "mg01.wav");
    EXPECT_EQ(loader.audioClip, first);
    EXPECT_FALSE(stage.log.contains(folder + "mg01.wav"));
    EXPECT_TRUE(loader.audioSource->isPlaying());
}

// No frame runs between the two calls, so the first clip cannot have been taken up yet. With a
// frame in between, the second call might find a clip and only replay it, as in the test before.
TEST(SoundFiles, TwoRequestsBeforeTheFirstLoadCompletesLoadBothFiles) {
    StageHarness stage;
    AudioLoader& loader = effectWithLoader(stage);
    const std::string folder = "file://" GV_GEN_DIR "/files/";
    loader.playAudioFile("gun01.wav");
    loader.playAudioFile("mg01.wav");
    EXPECT_EQ(loader.filename, "mg01.wav");
    // The second request does not wait for the first: both addresses are loaded.
    EXPECT_TRUE(stage.log.contains(folder + "gun01.wav"));
    // Checked before any frame runs, so both addresses must be logged by the calls themselves and
    // not when a load ends.
    EXPECT_TRUE(stage.log.contains(folder + "mg01.wav"));
    framesUntilLoaded(stage, loader);
    ASSERT_TRUE(loader.audioClip);
    // The wait ends at the first clip to arrive, so the test does not say which of the two files
    // it is. It only requires that the source holds the same clip as the loader.
    EXPECT_EQ(loader.audioSource->clip, loader.audioClip);
    EXPECT_FALSE(stage.log.hasError());
}

TEST(SoundFiles, DefaultFolderAddressAndAMissingFileLeaveTheEffectSilent) {
    Settings settings = testSettings();
    // Puts the default folder in place of the one the test settings name. The expected address
    // below is that default with the file name appended.
    settings.set("audio.folder", Settings::defaults().get("audio.folder"));
    StageHarness stage(1, 0.02, settings);
    AudioLoader& loader = effectWithLoader(stage);
    loader.playAudioFile("gun01.wav");
    EXPECT_TRUE(stage.log.contains("file:///data/user/0/com.brackwater.DUVO.Sundermere/files/gun01.wav"));
    stage.frames(1); // the loader's sound player is added when it starts
    // Waits for the logged error, since a clip is not expected here and framesUntilLoaded would
    // run through all its 5000 rounds.
    for (int i = 0; i < 5000 && !stage.log.hasError(); ++i) {
        stage.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(loader.audioClip);
    EXPECT_TRUE(stage.log.hasError("gun01.wav"));
    ASSERT_NE(loader.audioSource, nullptr);
    EXPECT_FALSE(loader.audioSource->isPlaying());
}

TEST(SoundFiles, NamesThatLeaveTheFolderAreRefused) {
    StageHarness stage;
    // The names cover absolute paths, parent steps at the start and in the middle, a bare "..",
    // backslashes as separators, a complete file address and the empty name.
    for (const char* name : {"/etc/passwd", "../ww2_data.db", "sub/../../x.wav", "..", "a\\..\\..\\b.wav",
                             "file:///etc/passwd", ""}) {
        SCOPED_TRACE(name);
        // Each name gets a loader of its own and a cleared log, so neither a clip nor an error
        // from an earlier name can decide the result.
        AudioLoader& loader = effectWithLoader(stage);
        stage.log.clear();
        loader.playAudioFile(name);
        stage.frames(5);
        EXPECT_TRUE(stage.log.hasError("sound folder"));
        EXPECT_EQ(stage.log.infos().size(), 0u); // no address was loaded
        EXPECT_FALSE(loader.audioClip);
    }
    EXPECT_TRUE(AudioLoader::isSafeFileName("tank_hit_small_01.wav"));
    // Two dots are refused only as a whole path step: "a..b.wav" is an ordinary name, and a
    // subfolder is allowed.
    EXPECT_TRUE(AudioLoader::isSafeFileName("hits/a..b.wav"));
}

// Playing the same sound again adds a voice instead of restarting the first, so two explosions
// count 2 and the two further sounds make 4. No frame runs in between that could end a voice.
TEST(StageSounds, OneShotsOverlapOnTheAudioObject) {
    StageHarness stage;
    auto* audio = stage.require("AudioObject").getComponent<Audio>();
    ASSERT_TRUE(audio && audio->source);
    ASSERT_TRUE(audio->grenadeExplosion && audio->panzerfaustlaunch && audio->panzerfaustHit);
    audio->playGrenadeExplosion();
    audio->playGrenadeExplosion();
    EXPECT_EQ(audio->source->voiceCount(), 2);
    audio->playPanzerfaustlaunch();
    audio->playPanzerfaustHit();
    EXPECT_EQ(audio->source->voiceCount(), 4);
}

TEST(StageSounds, EachSoundHasItsVolumeScaleOnThePlayersVolume) {
    StageHarness stage;
    auto* audio = stage.require("AudioObject").getComponent<Audio>();
    ASSERT_TRUE(audio && audio->source);
    audio->source->volume = 0.8f;
    audio->playGrenadeExplosion();
    audio->playPanzerfaustlaunch();
    audio->playPanzerfaustHit();
    const auto voices = audio->source->voices();
    ASSERT_EQ(voices.size(), 3u);
    // The expected volume is the source's volume times the sound's own scale: 0.8 * 0.2 = 0.16 for
    // the explosion and the hit, 0.8 * 0.5 = 0.4 for the launch. The rows stand in the order of
    // the calls, because voices are compared by index.
    const std::pair<std::shared_ptr<AudioClip>, float> expected[] = {
        {audio->grenadeExplosion, 0.8f * 0.2f}, {audio->panzerfaustlaunch, 0.8f * 0.5f}, {audio->panzerfaustHit, 0.8f * 0.2f}};
    for (std::size_t i = 0; i < voices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(voices[i].first, expected[i].first);
        EXPECT_FLOAT_EQ(voices[i].second, expected[i].second);
    }
}

} // namespace
} // namespace gv::test
