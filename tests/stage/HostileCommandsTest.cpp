// Host commands that take away what other commands rely on, and payloads at the edge of their
// ranges: a removed camera, objects made under an object that is being removed, long popup texts,
// the lowest deploy index.
#include "platform/components/ui.hpp"
#include "stage/StageFixture.hpp"
#include "support/SceneObjects.hpp"

#include <climits>

namespace gv::test {
namespace {

constexpr const char* kSherman = "900_250_0|0,sherman,0,36_61,95_121,0";
constexpr const char* kPanzer = "380_250_0|1,pz4,1,24_61,89_121,0";

struct Stage {
    Stage() {
        h.command("deployUnit", kSherman);
        h.command("deployUnit", kPanzer);
        EXPECT_FALSE(h.log.hasError());
        h.log.clear();
    }
    int count(const std::string& name) {
        int n = 0;
        for (auto& o : h.scene().objects()) n += o->name == name ? 1 : 0;
        return n;
    }
    StageHarness h;
};

TEST(HostileCommands, CommandsNeedingTheRemovedCameraFailWithAnError) {
    // The camera goes by name, or as if it were a mine; every command that needs it afterwards
    // fails with a logged error and changes nothing (it used to read the freed camera).
    struct Case {
        const char* command;
        const char* payload;
        const char* objectThatStays; // nullptr: nothing to check beyond the error
    };
    const Case cases[] = {
        {"deployUnit", "640_300_0|5,sherman,0,36_61,95_121,0", nullptr},
        {"initEnemyCenter", "500_200_0", "EnemyCenter"},
        {"setCPBallLocation", "640_470_0", "CPBall"},
        {"setFortificationPosistion", "800_130_0", "fortificationC"},
        {"startAccumulativeHitPointPopupText", "c0_5", nullptr},
        {"startPopupText", "c0_hi", nullptr},
    };
    for (const char* removal : {"removeStatusObject", "mineExplosion"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(removal) + " then " + c.command);
            Stage s;
            const Vec3 before = c.objectThatStays ? s.h.require(c.objectThatStays).transform().position() : Vec3(0);
            s.h.command(removal, "Main Camera");
            ASSERT_EQ(s.h.object("Main Camera"), nullptr);
            s.h.log.clear();
            s.h.command(c.command, c.payload);
            EXPECT_TRUE(s.h.log.hasError("Main Camera")) << c.command;
            EXPECT_EQ(s.h.object("c5"), nullptr);
            EXPECT_EQ(s.count("c0_hitPopupText"), 0);
            if (c.objectThatStays) expectNear(s.h.require(c.objectThatStays).transform().position(), before);
            s.h.frames(2);
        }
    }
}

TEST(HostileCommands, WhatIsMadeUnderAnObjectBeingRemovedGoesWithIt) {
    // The removal and the new child in one frame: at the end of it both are gone, and the stage
    // goes on (the child used to stay in the scene, hanging from the freed object).
    struct Case {
        const char* removal;
        const char* removalPayload;
        const char* command;
        const char* payload;
        const char* made;
    };
    const Case cases[] = {
        {"removeStatusObject", "c0", "showSpeechBubble", "c0_hi", "SpeechBubble"},
        {"cleanAllEnemy", "", "showSpeechBubble", "e1_hi", "SpeechBubble"},
        {"removeStatusObject", "Canvas", "startPopupText", "c0_hi", "PopupText"},
        {"removeStatusObject", "Canvas", "startAccumulativeHitPointPopupText", "c0_5", "c0_hitPopupText"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.removal) + " " + c.removalPayload + " + " + c.command);
        Stage s;
        s.h.engine.host().post(c.removal, c.removalPayload);
        s.h.engine.host().post(c.command, c.payload);
        s.h.frames(1);
        EXPECT_FALSE(s.h.log.hasError()) << s.h.log.errors().front();
        EXPECT_EQ(s.count(c.made), 0);
        s.h.frames(3);
        s.h.command("startPopupText", "c1_next");
    }
}

TEST(HostileCommands, LongPopupTextsAreCutWithAWarning) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    };
    std::string split = std::string(255, 'x') + "\xC3\xA4" + "yz"; // a two-byte letter across the bound
    const Case cases[] = {
        {"at the bound", std::string(256, 'k'), std::string(256, 'k')},
        {"10 KB", std::string(10 * 1024, 'w'), std::string(256, 'w')},
        {"a letter across the bound stays whole or goes", split, std::string(255, 'x')},
    };
    for (const char* command : {"startPopupText", "showSpeechBubble"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command) + ": " + c.what);
            Stage s;
            s.h.command(command, "c0_" + c.text);
            EXPECT_FALSE(s.h.log.hasError());
            const bool cut = c.shown.size() < c.text.size();
            EXPECT_EQ(s.h.log.contains("stage.maxTextLength"), cut);
            std::string shown;
            for (auto& o : s.h.scene().objects()) {
                if (o->pendingDestroy()) continue;
                if (auto* t = o->getComponent<Text>(); t && t->text.size() > 20) shown = t->text;
                if (auto* t = o->getComponent<TextMesh>(); t && t->text.size() > 20) shown = t->text;
            }
            EXPECT_EQ(shown, c.shown);
        }
    }
    // The bound is a setting.
    Settings settings = testSettings();
    settings.set("stage.maxTextLength", "4");
    StageHarness h(1, 0.02, settings);
    h.command("deployUnit", kSherman);
    h.command("startPopupText", "c0_Missed");
    GameObject* popup = h.object("PopupText");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->transform().find("Text")->gameObject().getComponent<Text>()->text, "Miss");
}

TEST(HostileCommands, AFloodOfPopupsAndBubblesRunsABoundedShareAFrameAndKeepsTheNewest) {
    Settings settings = testSettings();
    settings.set("stage.maxPopups", "5");
    settings.set("stage.maxSpeechBubbles", "3");
    settings.set("host.maxCommandsPerFrame", "40");
    StageHarness h(1, 0.02, settings);
    h.command("deployUnit", kSherman);
    const auto live = [&](const std::string& name) { return static_cast<int>(objectsNamed(h.scene(), name).size()); };
    const auto labelled = [&](const std::string& text) {
        for (auto& o : h.scene().objects())
            if (auto* t = o->getComponent<Text>(); t && !o->pendingDestroy() && t->text == text) return true;
        return false;
    };
    for (int i = 0; i < 300; ++i) {
        h.engine.host().post("startPopupText", "c0_p" + std::to_string(i));
        h.engine.host().post("showSpeechBubble", "c0_b" + std::to_string(i));
    }
    h.frames(1);
    EXPECT_EQ(h.engine.host().pendingCount(), 560u) << "one frame runs its share of the commands";
    EXPECT_EQ(live("PopupText"), 5);
    EXPECT_EQ(live("SpeechBubble"), 3);
    h.frames(14);
    EXPECT_FALSE(h.engine.host().hasPending());
    EXPECT_EQ(live("PopupText"), 5);
    EXPECT_EQ(live("SpeechBubble"), 3);
    EXPECT_TRUE(labelled("p299")) << "the newest stay";
    EXPECT_FALSE(labelled("p294")) << "the oldest went first";
    EXPECT_FALSE(h.log.hasError());
}

TEST(HostileCommands, UnitsEffectsAndMotionsStopAtTheirBounds) {
    Settings settings = testSettings();
    settings.set("stage.maxUnits", "3");
    settings.set("stage.maxEffects", "4");
    settings.set("stage.maxMotionsPerUnit", "2");
    StageHarness h(1, 0.02, settings);
    const auto live = [&](const std::string& name) { return static_cast<int>(objectsNamed(h.scene(), name).size()); };
    // Deploys past the bound are refused before anything is made.
    for (int i = 0; i < 5; ++i) h.command("deployUnit", std::to_string(300 + 100 * i) + "_250_0|" + std::to_string(i) + ",pz4,0,,,0");
    EXPECT_TRUE(h.object("c2"));
    EXPECT_FALSE(h.object("c3"));
    EXPECT_FALSE(h.object("c4"));
    EXPECT_EQ(h.log.errors().size(), 2u);
    EXPECT_TRUE(h.log.hasError("the stage holds 3 units, the most it takes (stage.maxUnits)"));

    // Each explosion makes a blast and a lasting fire: the newest four of them stay.
    h.log.clear();
    for (int i = 0; i < 20; ++i) h.engine.host().post("startExplosion", "c" + std::to_string(i % 3));
    h.frames(1);
    EXPECT_EQ(live("WFXMR_ExplosiveSmokeGround Big") + live("DeadFire_c0") + live("DeadFire_c1") + live("DeadFire_c2"), 4);
    EXPECT_EQ(live("DeadFire_c1"), 1) << "the last command's fire";

    // Two motions of one unit run at once; a third waits for one of them to end.
    for (int i = 0; i < 3; ++i) h.engine.host().post("startBombingMotion", "c0_c1_1_2");
    h.frames(1);
    EXPECT_EQ(h.log.errors().size(), 1u);
    EXPECT_TRUE(h.log.hasError("c0 already runs 2 motions, the most at once (stage.maxMotionsPerUnit)"));
    h.frames(300);
    h.log.clear();
    h.command("startBombingMotion", "c0_c1_1_2");
    EXPECT_FALSE(h.log.hasError()) << "the first two have ended";
}

TEST(HostileCommands, TheLowestDeployIndexIsNegatedWithoutOverflow) {
    StageHarness h;
    const Vec3 ground = h.screenPayloadToGround(640, 300);
    h.command("deployUnit", "640_300_0|-2147483648,sherman,0,36_61,95_121,0");
    EXPECT_FALSE(h.log.hasError());
    GameObject& unit = h.require("c-2147483648");
    EXPECT_EQ(h.renderer(unit.name).sortingOrder, INT_MIN);
    // Moved by -index along its own depth axis: 2147483648 units toward +z (turned 25 degrees about x).
    const Vec3 moved = unit.transform().position() - ground;
    const Vec3 depth = unit.transform().forward();
    EXPECT_NEAR(glm::dot(moved, depth) / 2147483648.0f, 1.0f, 1e-3f);
}

} // namespace
} // namespace gv::test
