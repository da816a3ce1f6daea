// HQ capture: the countdown text, the stall check on the periodic tick, the end at zero points and
// points set by the server.
#include "worldmap/map/MapHarness.hpp"
#include "worldmap/model/EventUpdate.hpp"

namespace gv::test {
namespace {

TEST(HQCapture, TimerTextShowsHundredthsAsHoursMinutesSeconds) {
    const std::pair<int, const char*> cases[] = {
        {29999, "00:04:59"}, {360000, "01:00:00"}, {6000, "00:01:00"}, {99, "00:00:00"},
        {0, "00:00:00"},     {3600000, "10:00:00"}, {365999, "01:00:59"},
    };
    for (auto [p, text] : cases) EXPECT_EQ(HQ::timerText(p), text) << p;
}

class HQCaptureFlow : public ::testing::Test {
protected:
    // One city cell at the map-file position (1, 0).
    InlineMap m{tmx(2, 1, "1,3"), sampleTileSet()};
    EventUpdate tick; // its serverUpdate is the periodic tick's callback pass
    std::shared_ptr<HQ> hq() { return m.importer->getHQbyCoord(1, 0); }
    const TextMesh* label() {
        GameObject* t = hq()->text.get();
        Transform* l = t ? t->transform().find("Label") : nullptr;
        return l ? l->gameObject().getComponent<TextMesh>() : nullptr;
    }
};

TEST_F(HQCaptureFlow, FirstProgressShowsTheTimerAndChecksWithoutProgressForTwoTickIntervalsGiveUp) {
    ASSERT_TRUE(hq());
    hq()->beingCaptured();
    EXPECT_TRUE(hq()->isBeingCapturing);
    EXPECT_EQ(hq()->currentOccupyPoint.load(), 29999);
    ASSERT_TRUE(hq()->text);
    EXPECT_TRUE(hq()->text->activeInHierarchy());
    EXPECT_EQ(hq()->text->transform().position(), hq()->mapLocation + Vec3(0, 0.75f, 0));
    ASSERT_TRUE(label());
    EXPECT_EQ(label()->text, "00:04:59");
    EXPECT_TRUE(EventUpdate::hasOnUpdate(hq().get()));

    tick.serverUpdate(); // progress since the start: remembered
    EXPECT_EQ(hq()->preOccupyPoint, 29999);
    hq()->beingCaptured(0.01); // a capture tick of 0.01 s, in a frame of 0.02 s
    tick.serverUpdate();
    m.engine.frame();
    tick.serverUpdate(); // no tick since 0.02 s: within two intervals and a frame
    EXPECT_TRUE(hq()->isBeingCapturing);
    m.engine.runFrames(2);
    tick.serverUpdate(); // none for 0.06 s: the capture stalls
    EXPECT_FALSE(hq()->isBeingCapturing);
    EXPECT_EQ(hq()->currentOccupyPoint.load(), 30000);
    EXPECT_EQ(hq()->preOccupyPoint, 30000);
    EXPECT_FALSE(EventUpdate::hasOnUpdate(hq().get()));
    EXPECT_FALSE(hq()->text);
    m.engine.frame();
    int timers = 0;
    for (auto& o : m.scene().objects())
        if (o->name == "TextTemplate" && o->activeSelf()) ++timers;
    EXPECT_EQ(timers, 0);
}

TEST_F(HQCaptureFlow, ReachingZeroEndsTheCaptureAndServerPointsSetTheStart) {
    hq()->currentOccupyPoint = 1; // as the server's "HQ" record may set it
    hq()->beingCaptured();
    EXPECT_FALSE(hq()->isBeingCapturing);
    EXPECT_EQ(hq()->currentOccupyPoint.load(), 30000);
    EXPECT_FALSE(hq()->text);
    EXPECT_FALSE(EventUpdate::hasOnUpdate(hq().get()));

    hq()->currentOccupyPoint = 500;
    hq()->beingCaptured();
    ASSERT_TRUE(label());
    EXPECT_EQ(label()->text, "00:00:04");
    // A tick of 0.015 s takes one and a half points: the half carries to the next tick.
    hq()->beingCaptured(0.015);
    EXPECT_EQ(hq()->currentOccupyPoint.load(), 498);
    hq()->beingCaptured(0.015);
    EXPECT_EQ(hq()->currentOccupyPoint.load(), 496);
    hq()->cancelCapturing();
    hq()->cancelCapturing(); // on an idle HQ only the points are reset
    EXPECT_EQ(hq()->currentOccupyPoint.load(), 30000);
}

TEST(HQCapture, WithoutATimerTemplateTheCaptureFailsClearly) {
    HQ lone(HQ::Side::NONE, {0, 0}, {0, 0, 0});
    EXPECT_THROW(lone.beingCaptured(), GameError);
    EXPECT_EQ(lone.currentOccupyPoint.load(), 30000);
}

} // namespace
} // namespace gv::test
