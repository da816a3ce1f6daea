// The host channel of the battle stage: the command table, the application commands, host
// messages and screen points.
#include "stage/AndroidCommunicator.hpp"
#include "stage/StageFixture.hpp"

#include "platform/core/random.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace gv::test {
namespace {

// Drives the battle stage with command names and payload strings, then checks the scene, the log
// and the messages sent back. Tests build their own StageHarness, so no state passes from one to
// the next. Single commands go through stage.command; where two must meet in one frame they are
// posted to the host and a frame is run by hand. The last test runs commands twice on equally
// prepared stages, and outcome turns each stage into text so that the two runs can be compared as
// strings.
TEST(HostChannel, CommandTableHoldsTheStageCommandsInTableOrder) {
    StageHarness stage;
    auto* comm = stage.scene().findObjectOfType<AndroidCommunicator>();
    ASSERT_TRUE(comm);
    // The host's table: every command, spelled and ordered as the host declares them.
    const std::vector<std::string> expected = {
        "quitGame", "initEnvironment", "testLog", "changeScene", "removeDeadFire", "startExplosion",
        "startFragmentExplosion", "startMortarAttack", "startMortarHit", "startShoot", "cleanAllFire",
        "cleanAllEnemy", "showAllEnemy", "missVFX", "startLayingMine", "mineExplosion", "startThrowGrenade",
        "startRocketLaunch", "initEnemyCenter", "initPlayerCenter", "setCPBallLocation", "deployUnit",
        "setUnitRevive", "setUnitDie", "moveToGuard", "moveBackToOrigin", "presetUnitDie", "startWhiteSmoke",
        "startStatusFire", "removeStatusObject", "startFortHitAnimation", "startHitAnimation",
        "startGuardAnimation", "startGetCPVFX", "startMeleeSlash", "startAccumulativeHitPointPopupText",
        "startPopupText", "switchTarget", "selectUnit", "deselectAllUnit", "dropItem", "startDiveBombingMotion",
        "startBombingMotion", "startUnitArtilleryShoot", "startInfantryGun", "startCallArtilleryShoot",
        "startArtilleryShoot", "startBigExplosion", "startAntiAirShoot", "startHealing", "moveForward",
        "moveBackward", "showSpeechBubble", "showFortification", "setFortificationPosistion", "startSnow",
        "onClose"};
    // The whole list is compared, so order and spelling both count. A name such as
    // setFortificationPosistion has to stay as it is here, because the host finds a command by
    // that exact text.
    EXPECT_EQ(comm->commandTable().names(), expected);
    EXPECT_TRUE(comm->cam);
    EXPECT_TRUE(comm->audioLoader);
}

TEST(HostChannel, NamesAreCaseSensitiveAndTestLogWritesThePayloadUnchanged) {
    StageHarness stage;
    // The payload is a good one and only the capital D is wrong, so the missing c0 shows that the
    // lookup failed, not the deployment.
    stage.command("DeployUnit", StageHarness::point(900, 250) + "|0,pz4,0,,,0");
    EXPECT_TRUE(stage.log.hasError("DeployUnit"));
    EXPECT_FALSE(stage.object("c0"));

    stage.log.clear();
    stage.command("testLog", "  hello_world|a,b  ");
    // The outer spaces and the separators _ | and , come back untouched, so testLog neither trims
    // nor splits its payload.
    EXPECT_EQ(stage.log.infos().back(), "  hello_world|a,b  ");
    stage.command("testLog", std::string(60000, 'x'));
    // Of the 60000 characters the log keeps the first 100, followed by the full length in bytes.
    EXPECT_EQ(stage.log.infos().back(), std::string(100, 'x') + "... (60000 bytes)") << "a long one as an excerpt";
    EXPECT_FALSE(stage.log.hasError());
    EXPECT_TRUE(stage.messages.empty());
}

TEST(HostChannel, SendResultToJavaLooksUpTheReceiverClassAtEveryCall) {
    StageHarness stage;
    AndroidCommunicator::sendResultToJava("pick:c0");
    // The setting changes between two calls in the same run. A class name remembered from the
    // first call would send the second message to the old receiver.
    stage.engine.settings().set("host.receiverClass", "com.example.Other");
    AndroidCommunicator::sendResultToJava("pick:e1");
    // An assertion that stops the test, because the lines below index both messages and would read
    // past the end of a shorter list.
    ASSERT_EQ(stage.messages.size(), 2u);
    EXPECT_EQ(stage.messages[0].receiverClass, "com.example.battle.Receiver");
    EXPECT_EQ(stage.messages[0].method, "receiveMessage");
    EXPECT_EQ(stage.messages[0].value, "pick:c0");
    EXPECT_EQ(stage.messages[1].receiverClass, "com.example.Other");
}

TEST(HostChannel, StringToPointParsesThreeDecimalsAndIgnoresTheRest) {
    struct Case {
        const char* text;
        bool ok;
        Vec3 point;
    };
    // Three numbers are needed and later fields are dropped. 1e1 reads as 10 and spaces around a
    // number are allowed, but a comma is no decimal point, so 1,5 fails the whole text, as do a
    // word or a missing third field.
    const Case cases[] = {
        {"1_2_3", true, {1, 2, 3}},
        {"640.5_-20_1e1_extra_fields", true, {640.5f, -20, 10}},
        {" 7 _ 8 _ 9 ", true, {7, 8, 9}},
        {"0.5_abc_0", false, {}},
        {"1_2", false, {}},
        {"1,5_2_3", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.ok) expectNear(AndroidCommunicator::stringToPoint(c.text), c.point);
        else EXPECT_THROW(AndroidCommunicator::stringToPoint(c.text), GameError);
    }
}

TEST(HostChannel, ScreenPointCommandsUseTheGroundPointOrChangeNothing) {
    StageHarness stage;
    const Vec3 ground = stage.screenPayloadToGround(300, 400);
    EXPECT_NEAR(ground.y, 0, 1e-3f); // the ground's top face

    stage.command("initEnemyCenter", StageHarness::point(300, 400) + "_more_fields");
    expectNear(stage.require("EnemyCenter").transform().position(), ground);
    // Projecting the ground point back has to give the pixel that was sent. This checks the
    // expected value itself, which a flipped y or a wrong camera would otherwise spoil unnoticed.
    const Vec3 screen = stage.camera().worldToScreenPoint(ground);
    EXPECT_NEAR(screen.x, 300, 0.01f);
    EXPECT_NEAR(screen.y, 400, 0.01f);

    // Only the middle field is bad. The marker must keep the place it got from the first command,
    // so no part of a half-read point may be applied.
    stage.command("initEnemyCenter", "0.5_abc_0");
    EXPECT_TRUE(stage.log.hasError("initEnemyCenter"));
    expectNear(stage.require("EnemyCenter").transform().position(), ground);

    stage.command("initPlayerCenter", StageHarness::point(1000, 300));
    expectNear(stage.require("PlayerCenter").transform().position(), stage.screenPayloadToGround(1000, 300));
    stage.command("setCPBallLocation", StageHarness::point(640, 600));
    expectNear(stage.require("CPBall").transform().position(), stage.screenPayloadToGround(640, 600));

    // Without a collider under the pixel nothing moves and nothing is reported.
    stage.log.clear();
    // Read before the ground is switched off, so that it is the place the ball got from the last
    // command that found a collider.
    const Vec3 before = stage.require("CPBall").transform().position();
    stage.require("Ground").setActive(false);
    stage.frames(1);
    stage.command("setCPBallLocation", StageHarness::point(10, 10));
    expectNear(stage.require("CPBall").transform().position(), before);
    EXPECT_FALSE(stage.log.hasError());
}

TEST(HostChannel, ChangeSceneLoadsByIndexAndRefusesANonInteger) {
    StageHarness stage;
    stage.command("changeScene", "x1");
    EXPECT_TRUE(stage.log.hasError("changeScene"));
    // The harness starts in scene 1, so staying there shows that x1 was refused and not read as
    // some number.
    EXPECT_EQ(stage.scene().index(), 1);

    stage.command("changeScene", "0");
    EXPECT_EQ(stage.scene().index(), 0);
    EXPECT_TRUE(stage.object("SplashScreenChecker"));
    stage.frames(1);
    // The comparison takes in the whole list of values, so the refused command and the scene
    // change itself must have sent nothing to the host.
    EXPECT_EQ(stage.values(), std::vector<std::string>{"SplashEnded"});
}

TEST(HostChannel, OnCloseUnloadsAndRemovesTheCommunicator) {
    StageHarness stage;
    // Both commands are queued before the frame runs. onClose comes first, so the testLog behind
    // it in the same frame must no longer be carried out.
    stage.engine.host().post("onClose", "");
    stage.engine.host().post("testLog", "same frame");
    stage.frames(1);
    EXPECT_FALSE(stage.log.contains("same frame"));
    EXPECT_TRUE(stage.engine.host().unloaded());
    EXPECT_FALSE(stage.scene().findObjectOfType<AndroidCommunicator>());
    // Emptied so that the error looked for below can only come from the command sent after
    // closing.
    stage.log.clear();
    stage.command("testLog", "after close");
    EXPECT_FALSE(stage.log.contains("after close"));
    EXPECT_TRUE(stage.log.hasError("testLog"));
}

// What a command left behind, for comparing two runs: every object's name and state, the units'
// places and highlights, the host messages and the channel's state.
std::string outcome(StageHarness& stage) {
    std::vector<std::string> objects;
    // A highlighted unit is recognised by its renderer holding this very material, so the outlined
    // mark in a line depends on identity, not on the material's look.
    const auto outline = stage.engine.resources().material("Material/OutlineMaterial");
    for (auto& o : stage.scene().objects()) {
        std::string line = o->name + (o->activeInHierarchy() ? "" : " (inactive)");
        if (o->tag == "unit" || o->tag == "enemy") {
            // Coordinates are written as whole hundredths: -3.14159 becomes -314. Rounding errors
            // far below that size then mostly leave the text of the two runs equal.
            const Vec3 p = o->transform().position();
            line += " at " + formatNumber(std::round(p.x * 100)) + "," + formatNumber(std::round(p.y * 100)) + "," +
                    formatNumber(std::round(p.z * 100));
            if (auto* sr = o->getComponent<SpriteRenderer>())
                line += (sr->material == outline ? " outlined " : " ") + (sr->sprite ? sr->sprite->name : "");
        }
        objects.push_back(line);
    }
    // Sorting takes the order of creation out of the comparison. Objects of the same name stay as
    // repeated lines, so one object too many still shows.
    std::sort(objects.begin(), objects.end());
    std::string out = "scene " + std::to_string(stage.scene().index());
    out += stage.engine.host().unloaded() ? ", unloaded" : "";
    out += stage.scene().findObjectOfType<AndroidCommunicator>() ? "" : ", no communicator";
    // Messages are kept in the order they were sent, unlike the objects, so a changed order counts
    // as a difference.
    for (auto& m : stage.values()) out += "\nmessage " + m;
    for (auto& o : objects) out += "\n" + o;
    return out;
}

void deployTestUnits(StageHarness& stage) {
    // The seed is fixed before the first command, so both runs draw the same random numbers and
    // can differ only through the payload. The five descriptions then give c0, c2, e0, e1 and the
    // air unit c3, which the cases refer to by name.
    Random::seed(7);
    for (const char* d : {"900_250_0|0,pz4,0,24_61,89_121,0", "1000_300_0|2,pz4,0,24_61,89_121,0",
                          "300_250_0|0,pz4,1,24_61,89_121,0", "200_300_0|1,pz4,1,24_61,89_121,0",
                          "1100_500_0|3,pz4,0,24_61,89_121,1"})
        stage.command("deployUnit", d);
    stage.command("setCPBallLocation", "640_600_0");
    stage.command("initEnemyCenter", "300_300_0");
    // The explosion leaves a fire on e1 and the next command lights one on c0. Without them
    // removeDeadFire and cleanAllFire would have nothing to act on, and their cases would prove
    // little.
    stage.command("startExplosion", "e1");
    stage.command("startStatusFire", "c0");
    // Made directly in the scene under the name that the mineExplosion case sends.
    stage.scene().createObject("mine7").transform().setPosition({-5, 0, 0});
    stage.frames(2);
    // Drops what the preparation itself logged and sent, so that errors and messages seen later
    // belong to the command being compared.
    stage.log.clear();
    stage.messages.clear();
}

TEST(HostChannel, FieldsBeyondThoseACommandReadsAreIgnored) {
    struct Case {
        const char* command;
        const char* payload;
        const char* withExtraField;
    };
    // Each case pairs a normal payload with one that has more fields. Where a payload uses several
    // separators the extra goes behind each of them: deployUnit gets one after the point, one
    // after the description and one as a further part.
    const Case cases[] = {
        {"initEnvironment", "steppe_5", "steppe_5_x"},
        {"changeScene", "1", "1_2"},
        {"removeDeadFire", "e1", "e1_x"},
        {"startExplosion", "c2", "c2_x"},
        {"startFragmentExplosion", "c2", "c2_x"},
        {"startMortarAttack", "c0_1", "c0_1_x"},
        {"startMortarHit", "c0_e1_W2", "c0_e1_W2_x"},
        {"startShoot", "c0_e1_W7_3_1_12.7_0.5|gun01.wav", "c0_e1_W7_3_1_12.7_0.5_x|gun01.wav|x"},
        {"cleanAllFire", "", "x_y"},
        {"cleanAllEnemy", "", "x_y"},
        {"showAllEnemy", "", "x_y"},
        {"missVFX", "c2", "c2_x"},
        {"startLayingMine", "c0_landmine", "c0_landmine_x"},
        {"mineExplosion", "mine7", "mine7_x"},
        {"startThrowGrenade", "c0_e1_item01", "c0_e1_item01_x"},
        {"startRocketLaunch", "c0_e1", "c0_e1_x"},
        {"initEnemyCenter", "250_300_0", "250_300_0_x"},
        {"initPlayerCenter", "1000_300_0", "1000_300_0_x"},
        {"setCPBallLocation", "600_600_0", "600_600_0_x"},
        {"deployUnit", "800_300_0|4,pz4,0,24,89,0", "800_300_0_x|4,pz4,0,24,89,0,x|x"},
        {"setUnitRevive", "c2", "c2_x"},
        {"setUnitDie", "c2_pz4", "c2_pz4_x"},
        {"moveToGuard", "c0_e1", "c0_e1_x"},
        {"moveBackToOrigin", "c2", "c2_x"},
        {"presetUnitDie", "c2_pz4", "c2_pz4_x"},
        {"startWhiteSmoke", "c2", "c2_x"},
        {"startStatusFire", "c2", "c2_x"},
        {"startFortHitAnimation", "fortificationE", "fortificationE_x"},
        {"startHitAnimation", "c2_1", "c2_1_x"},
        {"startGuardAnimation", "c2", "c2_x"},
        {"startGetCPVFX", "c2_20", "c2_20_x"},
        {"startMeleeSlash", "c2", "c2_x"},
        {"startAccumulativeHitPointPopupText", "c2_30", "c2_30_x"},
        {"startPopupText", "c2_Miss", "c2_Miss_x"},
        {"switchTarget", "0", "0_x"},
        {"selectUnit", "c2", "c2_x"},
        {"deselectAllUnit", "", "x_y"},
        {"dropItem", "1", "1_x"},
        {"startDiveBombingMotion", "c3_e1_07", "c3_e1_07_x"},
        {"startBombingMotion", "c3_e1_05_3", "c3_e1_05_3_x"},
        {"startUnitArtilleryShoot", "c0_e1_W3_1_1_0.5|gun01.wav", "c0_e1_W3_1_1_0.5_x|gun01.wav|x"},
        {"startInfantryGun", "c0_e1_W3_1_1_0.5|gun01.wav", "c0_e1_W3_1_1_0.5_x|gun01.wav|x"},
        {"startBigExplosion", "7", "7_x"},
        {"startHealing", "c2_3", "c2_3_x"},
        {"moveForward", "c2", "c2_x"},
        {"moveBackward", "c2", "c2_x"},
        {"showSpeechBubble", "c2_Achtung!", "c2_Achtung!_x"},
        {"showFortification", "fortificationC_2", "fortificationC_2_x"},
        {"setFortificationPosistion", "900_300_0", "900_300_0_x"},
        {"startSnow", "", "x_y"},
        {"onClose", "", "x_y"},
    };
    // The whole payload is the value: a text, an object name that contains "_", a barrage's tag that
    // comes back as received. quitGame ends the process.
    const std::set<std::string> wholePayload = {"quitGame", "testLog", "removeStatusObject", "startCallArtilleryShoot",
                                                "startArtilleryShoot", "startAntiAirShoot"};
    std::set<std::string> covered = wholePayload;
    for (const Case& c : cases) covered.insert(c.command);
    {
        StageHarness stage;
        const auto names = stage.scene().findObjectOfType<AndroidCommunicator>()->commandTable().names();
        // Compares the cases plus the exempt names with the real table, so a command added to the
        // table fails here until it has a case or an exemption.
        EXPECT_EQ(covered, std::set<std::string>(names.begin(), names.end()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.withExtraField);
        std::string results[2];
        for (int withExtra = 0; withExtra < 2; ++withExtra) {
            // A new stage for each run, since many commands change or remove the units that the
            // other run also needs.
            StageHarness stage;
            deployTestUnits(stage);
            stage.command(c.command, withExtra ? c.withExtraField : c.payload);
            // At 0.02 s a frame this is 5 s, so differences that show only after a delay or when
            // an effect ends also reach the outcome.
            stage.frames(250);
            // Without this check, two runs that failed in the same way would count as equal.
            // Comparing lists also prints the errors themselves.
            EXPECT_EQ(stage.log.errors(), std::vector<std::string>{});
            results[withExtra] = outcome(stage);
        }
        EXPECT_EQ(results[1], results[0]);
    }
}

} // namespace
} // namespace gv::test
