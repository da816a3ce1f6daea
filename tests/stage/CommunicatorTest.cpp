// The host channel of the battle stage: the command table, the application commands, host
// messages and screen points.
#include "stage/AndroidCommunicator.hpp"
#include "stage/StageFixture.hpp"

namespace gv::testing {
namespace {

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
    EXPECT_EQ(comm->commandTable().names(), expected);
    EXPECT_TRUE(comm->cam);
    EXPECT_TRUE(comm->audioLoader);
}

TEST(HostChannel, NamesAreCaseSensitiveAndTestLogWritesThePayloadUnchanged) {
    StageHarness stage;
    stage.command("DeployUnit", StageHarness::point(900, 250) + "|0,pz4,0,,,0");
    EXPECT_TRUE(stage.log.hasError("DeployUnit"));
    EXPECT_FALSE(stage.object("c0"));

    stage.log.clear();
    stage.command("testLog", "  hello_world|a,b  ");
    EXPECT_EQ(stage.log.infos().back(), "  hello_world|a,b  ");
    EXPECT_FALSE(stage.log.hasError());
    EXPECT_TRUE(stage.messages.empty());
}

TEST(HostChannel, SendResultToJavaLooksUpTheReceiverClassAtEveryCall) {
    StageHarness stage;
    AndroidCommunicator::sendResultToJava("pick:c0");
    stage.engine.settings().set("host.receiverClass", "com.example.Other");
    AndroidCommunicator::sendResultToJava("pick:e1");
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
    const Vec3 screen = stage.camera().worldToScreenPoint(ground);
    EXPECT_NEAR(screen.x, 300, 0.01f);
    EXPECT_NEAR(screen.y, 400, 0.01f);

    stage.command("initEnemyCenter", "0.5_abc_0");
    EXPECT_TRUE(stage.log.hasError("initEnemyCenter"));
    expectNear(stage.require("EnemyCenter").transform().position(), ground);

    stage.command("initPlayerCenter", StageHarness::point(1000, 300));
    expectNear(stage.require("PlayerCenter").transform().position(), stage.screenPayloadToGround(1000, 300));
    stage.command("setCPBallLocation", StageHarness::point(640, 600));
    expectNear(stage.require("CPBall").transform().position(), stage.screenPayloadToGround(640, 600));

    // Without a collider under the pixel nothing moves and nothing is reported.
    stage.log.clear();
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
    EXPECT_EQ(stage.scene().index(), 1);

    stage.command("changeScene", "0");
    EXPECT_EQ(stage.scene().index(), 0);
    EXPECT_TRUE(stage.object("SplashScreenChecker"));
    stage.frames(1);
    EXPECT_EQ(stage.values(), std::vector<std::string>{"SplashEnded"});
}

TEST(HostChannel, OnCloseUnloadsAndRemovesTheCommunicator) {
    StageHarness stage;
    stage.engine.host().post("onClose", "");
    stage.engine.host().post("testLog", "same frame");
    stage.frames(1);
    EXPECT_FALSE(stage.log.contains("same frame"));
    EXPECT_TRUE(stage.engine.host().unloaded());
    EXPECT_FALSE(stage.scene().findObjectOfType<AndroidCommunicator>());
    stage.log.clear();
    stage.command("testLog", "after close");
    EXPECT_FALSE(stage.log.contains("after close"));
    EXPECT_TRUE(stage.log.hasError("testLog"));
}

} // namespace
} // namespace gv::testing
