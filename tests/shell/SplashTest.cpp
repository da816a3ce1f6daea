// The start-up scene: the splash is drawn frame by frame, then "SplashEnded" goes to the host once.
#include "platform/core/splash.hpp"
#include "stage/StageFixture.hpp"

namespace gv::test {
namespace {

Settings withSplash(const char* key, const char* value) {
    Settings s = testSettings();
    s.set(key, value);
    return s;
}

TEST(Splash, AlreadyFinishedSendsAtOnceWithoutDrawing) {
    StageHarness stage(0, 0.02, withSplash("splash.seconds", "0"));
    EXPECT_EQ(stage.values(), std::vector<std::string>{"SplashEnded"});
    EXPECT_EQ(SplashScreen::drawCount(), 0);
    EXPECT_FALSE(stage.object("SplashScreen"));
    stage.frames(10);
    EXPECT_EQ(stage.messages.size(), 1u);
}

TEST(Splash, ASplashOfNFramesIsDrawnNTimesThenTheMessageFollows) {
    Settings s = withSplash("splash.frames", "3");
    s.set("splash.seconds", "100");
    StageHarness stage(0, 0.02, s); // the harness runs the first frame
    // Drawn at creation and in the first frame.
    EXPECT_EQ(SplashScreen::drawCount(), 2);
    ASSERT_TRUE(stage.object("SplashScreen"));
    EXPECT_TRUE(stage.object("SplashScreen")->activeSelf());
    EXPECT_TRUE(stage.messages.empty());
    stage.frames(1);
    EXPECT_EQ(SplashScreen::drawCount(), 3);
    EXPECT_TRUE(stage.messages.empty());
    stage.frames(1);
    EXPECT_EQ(SplashScreen::drawCount(), 3);
    EXPECT_EQ(stage.values(), std::vector<std::string>{"SplashEnded"});
    stage.frames(1);
    EXPECT_FALSE(stage.object("SplashScreen")); // the full-screen picture is gone
    stage.frames(20);
    EXPECT_EQ(stage.messages.size(), 1u);
}

TEST(Splash, SecondsOfGameTime) {
    StageHarness stage(0, 0.02, withSplash("splash.seconds", "0.1"));
    int frames = 1;
    while (stage.messages.empty() && frames < 100) {
        stage.frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 5); // finished at 0.1 s
    EXPECT_EQ(SplashScreen::drawCount(), 5);
    EXPECT_EQ(stage.messages.at(0).receiverClass, "com.example.battle.Receiver");
}

} // namespace
} // namespace gv::test
