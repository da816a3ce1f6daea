// Outcome commands on the battle stage: explosions and fires, status markers, hits, guard, the
// capture-point effect, support effects, popups, speech bubbles, dropped items and their failures.
#include "animation/SpriteAnimator.hpp"
#include "assets/AudioLoader.hpp"
#include "effects/CP_Movement.hpp"
#include "platform/components/animation.hpp"
#include "platform/components/particles.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/random.hpp"
#include "stage/StageFixture.hpp"
#include "support/SceneObjects.hpp"

#include <chrono>
#include <cmath>
#include <tuple>
#include <set>
#include <thread>

namespace gv::test {
namespace {

// Sends outcome commands to a stage with one unit a side and checks what each leaves behind: which
// object appears, where, in what colour, and when it is gone. Every test starts from EffectStage,
// which deploys c0 and e1 and empties the log, and then finds effects by object name, since a
// command returns nothing. Time passes in counted frames of 0.02 s. Random places and sounds are
// not seeded here, so they are checked against ranges and sets, over many repeats where the spread
// matters.
constexpr float kSin25 = 0.42261826f, kCos25 = 0.90630779f;

/// A stage with one unit a side: c0 (a sherman) and e1 (a Panzer IV).
struct EffectStage {
    // A failed deployment is reported here, not later as a puzzling missing unit. The log is
    // emptied last, so that hasError in a test speaks only of that test's commands.
    EffectStage() {
        stage.command("deployUnit", "900_250_0|0,sherman,0,36_61,95_121,0");
        stage.command("deployUnit", "380_250_0|1,pz4,1,24_61,89_121,0");
        EXPECT_FALSE(stage.log.hasError());
        stage.log.clear();
    }
    // Returns a copy, so a position read before a command keeps the old value for comparison
    // afterwards.
    Vec3 pos(const std::string& name) { return stage.require(name).transform().position(); }
    std::vector<GameObject*> named(const std::string& name) { return gv::test::objectsNamed(stage.scene(), name); }
    // Takes the last match as the newest, which relies on the matches being listed in order of
    // creation. Gives null when there is none, so tests use it both to assert presence before
    // reading and to check absence.
    GameObject* last(const std::string& name) {
        auto all = named(name);
        return all.empty() ? nullptr : all.back();
    }
    Color color(const std::string& unit) { return stage.renderer(unit).color; }
    // Needs a popup with a child called Text that carries a Text component; neither lookup is
    // checked before it is used.
    Text& label(GameObject& popup) { return *popup.transform().find("Text")->gameObject().getComponent<Text>(); }
    /// Where a popup's pivot is on screen.
    Vec2 pivotOnScreen(GameObject& popup) {
        auto* e = popup.getComponent<UIElement>();
        const Rect r = e->screenRect();
        // The pivot is a fraction of the rectangle: with x 100, width 40 and pivot 0.5 the result
        // is 120.
        return {r.x + e->pivot.x * r.w, r.y + e->pivot.y * r.h};
    }
    Vec2 screenOf(const std::string& unit) {
        const Vec3 s = stage.camera().worldToScreenPoint(pos(unit));
        return {s.x, s.y};
    }
    StageHarness stage;
};

// Compares rotations, not angles, because different angle triples can mean the same rotation. A
// quaternion and its negative do too, hence the absolute value. The dot product is the cosine of
// half the angle between them, so 1e-4 lets about 1.6 degrees pass.
void expectEuler(const Transform& t, const Vec3& degrees) {
    const Quat want = eulerToQuat(degrees);
    EXPECT_NEAR(std::abs(glm::dot(t.rotation(), want)), 1.0f, 1e-4f) << "rotation";
}

TEST(EffectCommands, ExplosionLeavesANamedFireAndShakesTheCamera) {
    EffectStage s;
    const Vec3 p = s.pos("e1");
    s.stage.command("startExplosion", "e1");
    EXPECT_FALSE(s.stage.log.hasError());

    GameObject* blast = s.last("WFXMR_ExplosiveSmokeGround Big");
    ASSERT_TRUE(blast);
    // The blast stands 2 units nearer the camera, which rests at z -40, while the fire below is
    // made at the unit's own position.
    expectNear(blast->transform().position(), p + Vec3(0, 0, -2));
    GameObject* fire = s.last("DeadFire_e1");
    ASSERT_TRUE(fire);
    EXPECT_EQ(fire->tag, "Fire");
    expectNear(fire->transform().position(), p);
    // Turned by -90 degrees about x, the fire's own z axis points straight up.
    expectEuler(fire->transform(), {-90, 0, 0});
    auto* shake = s.stage.require("Main Camera").getComponent<Animation>();
    EXPECT_TRUE(shake->isPlaying());
    EXPECT_EQ(shake->currentState(), "shake");

    // The explosion plays out and removes itself; the fire lasts until it is removed.
    s.stage.frames(250);
    EXPECT_FALSE(s.last("WFXMR_ExplosiveSmokeGround Big"));
    EXPECT_FALSE(shake->isPlaying());
    // The shake moves the camera itself, so it has to end exactly at the resting place; any
    // remainder would shift every later conversion between screen and ground.
    expectNear(s.stage.require("Main Camera").transform().localPosition(), {0, 20, -40});
    ASSERT_TRUE(s.last("DeadFire_e1"));

    // A unit that exploded twice leaves no fire behind.
    s.stage.command("startExplosion", "e1");
    // The first fire is still burning, so two objects now share one name. The removal has to take
    // both, not just the first it finds.
    EXPECT_EQ(s.named("DeadFire_e1").size(), 2u);
    s.stage.command("removeDeadFire", "e1");
    s.stage.frames(1);
    EXPECT_TRUE(s.named("DeadFire_e1").empty());

    // Nothing to remove is no failure.
    s.stage.command("removeDeadFire", "e1");
    s.stage.command("removeDeadFire", "nobody");
    EXPECT_FALSE(s.stage.log.hasError());
}

TEST(EffectCommands, CleanAllFireRemovesDeadAndStatusFiresOnly) {
    EffectStage s;
    s.stage.command("startExplosion", "c0");
    s.stage.command("startStatusFire", "e1");
    s.stage.command("startWhiteSmoke", "c0");
    // Two fires and one smoke are present at this point. The smoke is a status marker too, so its
    // survival shows that the command picks out fires and not all markers.
    s.stage.command("cleanAllFire", "ignored");
    s.stage.frames(1);
    EXPECT_FALSE(s.last("DeadFire_c0"));
    EXPECT_FALSE(s.last("e1_fire"));
    EXPECT_TRUE(s.last("c0_smoke"));
    EXPECT_FALSE(s.stage.log.hasError());
    // With the fire gone, the status fire can be lit again.
    s.stage.command("startStatusFire", "e1");
    EXPECT_TRUE(s.last("e1_fire"));
}

TEST(EffectCommands, StatusMarkersAreMadeOncePerUnitUntilRemoved) {
    struct Case {
        const char* command;
        const char* suffix;
        const char* templateName;
        Vec3 offset;
    };
    for (const Case& c : {Case{"startStatusFire", "_fire", "Status_Fire", {0, 0, -1}},
                          Case{"startWhiteSmoke", "_smoke", "White_Smoke", {0, 0, 0}}}) {
        SCOPED_TRACE(c.command);
        EffectStage s;
        const std::string name = std::string("c0") + c.suffix;
        s.stage.command(c.command, "c0");
        s.stage.command(c.command, "c0");
        // Runs 2 s, so that a marker which merely played once would have had time to stop before
        // its state is checked.
        s.stage.frames(100);
        ASSERT_EQ(s.named(name).size(), 1u);
        expectNear(s.last(name)->transform().position(), s.pos("c0") + c.offset);
        EXPECT_TRUE(s.last(name)->getComponent<ParticleSystem>()->isPlaying()) << "lasting";

        s.stage.command("removeStatusObject", name);
        // The name is written to the log on success as well, not only when the object is missing.
        EXPECT_TRUE(s.stage.log.contains(name));
        s.stage.frames(1);
        EXPECT_TRUE(s.named(name).empty());
        s.stage.command(c.command, "c0");
        EXPECT_EQ(s.named(name).size(), 1u);

        // Removed and made again by two commands of one frame: the new marker stays.
        s.stage.engine.host().post("removeStatusObject", name);
        s.stage.engine.host().post(c.command, "c0");
        s.stage.frames(2);
        EXPECT_EQ(s.named(name).size(), 1u);
        EXPECT_FALSE(s.stage.log.hasError());
    }
    // A name that does not exist is written to the log, then the command fails.
    EffectStage s;
    s.stage.command("removeStatusObject", "c0_nothing");
    EXPECT_TRUE(s.stage.log.contains("c0_nothing"));
    EXPECT_TRUE(s.stage.log.hasError("c0_nothing"));
}

TEST(EffectCommands, HitFlashesShakesExplodesAndPlaysASoundOfItsSet) {
    EffectStage s;
    const std::set<std::string> small = {"tank_hit_small2_01.wav", "tank_hit_small2_02.wav",
                                         "tank_hit_small2_03.wav", "tank_hit_small2_04.wav"};
    // The names mislead: files with small2 belong to small hits, while tank_hit_small_01 to
    // tank_hit_small_08 are the sounds of large ones.
    std::set<std::string> large;
    for (int n = 1; n <= 8; ++n) large.insert("tank_hit_small_0" + std::to_string(n) + ".wav");

    std::set<std::string> heardSmall, heardLarge;
    const Vec3 p = s.pos("e1");
    // Forty hits, twenty of each size in turn, so that the random place, scale and sound are seen
    // often enough to judge their spread.
    for (int i = 0; i < 40; ++i) {
        const bool isSmall = i % 2 == 0;
        s.stage.command("startHitAnimation", isSmall ? "e1_1" : "e1_0");
        EXPECT_EQ(s.color("e1"), Color(1, 0, 0, 1));
        GameObject* fx = s.last("hit_explosion");
        ASSERT_TRUE(fx);
        // Takes off the fixed part of the offset. One unit along the own -z of an object tilted 25
        // degrees about x is (0, sin 25, -cos 25), so what remains is the random part.
        const Vec3 off = fx->transform().position() - p - Vec3(0, kSin25, -kCos25);
        EXPECT_NEAR(off.z, 0, 1e-3f);
        for (float d : {off.x, off.y}) {
            // The random part is a whole number from -2 to 1 on x and y, with 0.001 allowed for
            // rounding.
            EXPECT_NEAR(d, std::round(d), 1e-3f);
            EXPECT_GE(d, -2.001f);
            EXPECT_LE(d, 1.001f);
        }
        expectEuler(fx->transform(), {25, 0, 0});
        const float scale = fx->transform().localScale().x;
        EXPECT_GE(scale, 0.5f);
        EXPECT_LE(scale, 0.8f);
        const std::string& file = fx->getComponent<AudioLoader>()->filename;
        (isSmall ? heardSmall : heardLarge).insert(file);
        EXPECT_TRUE((isSmall ? small : large).count(file)) << file;
        // The shake brings the unit back to where it was.
        s.stage.frames(6);
        expectNear(s.pos("e1"), p);
    }
    // With twenty draws for each set, a choice that always falls on the same file shows up here,
    // while an even choice practically never fails.
    EXPECT_GE(heardSmall.size(), 2u);
    EXPECT_GE(heardLarge.size(), 3u);
    // The sound loads from the sound folder and plays while the explosion lasts.
    s.stage.command("startHitAnimation", "e1_1");
    // Held as an ObjectRef and not a plain pointer, because the explosion can remove itself while
    // the loop below runs frames; the reference then tests as false and ends the loop.
    ObjectRef fx = s.last("hit_explosion");
    auto* loader = fx->getComponent<AudioLoader>();
    EXPECT_TRUE(s.stage.log.contains(loader->audioFolder + loader->filename));
    // The file loads on a background thread: frames run until it has been taken up (bounded by the
    // explosion's own life).
    while (fx && !loader->audioClip) {
        s.stage.frames(1);
        // Simulated frames can pass much faster than real time, so the pause gives the loading
        // thread a chance before the explosion's life is used up. Both conditions are tested again
        // because the frame just run may have changed either.
        if (fx && !loader->audioClip) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loader is a plain pointer into the explosion, so it may be read only while the explosion
    // still exists.
    ASSERT_TRUE(fx) << "the explosion went before its sound had loaded";
    ASSERT_TRUE(loader->audioSource);
    EXPECT_TRUE(loader->audioSource->isPlaying());
    EXPECT_FALSE(s.stage.log.hasError());
    s.stage.frames(30);
    EXPECT_EQ(s.color("e1"), Color::white());
    s.stage.frames(100);
    EXPECT_TRUE(s.named("hit_explosion").empty());
}

TEST(EffectCommands, HitWithoutItsSecondFieldChangesNothing) {
    EffectStage s;
    const Color before = s.color("c0");
    const Vec3 p = s.pos("c0");
    s.stage.command("startHitAnimation", "c0");
    // The error names the missing field. With colour and position unchanged and no explosion made,
    // this shows that the payload is read completely before anything is touched.
    EXPECT_TRUE(s.stage.log.hasError("small"));
    EXPECT_EQ(s.color("c0"), before);
    expectNear(s.pos("c0"), p);
    EXPECT_FALSE(s.last("hit_explosion"));
}

TEST(EffectCommands, FortificationHitStrikesItsThreeParts) {
    EffectStage s;
    s.stage.command("startFortHitAnimation", "fortificationE");
    EXPECT_FALSE(s.stage.log.hasError());
    Transform& fort = s.stage.require("fortificationE").transform();
    for (std::size_t i : {2u, 3u, 4u})
        EXPECT_EQ(fort.child(i)->gameObject().getComponent<SpriteRenderer>()->color, Color(1, 0, 0, 1)) << i;
    const auto hits = s.named("hit_explosion");
    ASSERT_EQ(hits.size(), 3u);
    for (GameObject* h : hits) {
        // The prefix tells the two sets apart, because small hits have small2 at this place in the
        // name and do not match.
        EXPECT_TRUE(startsWith(h->getComponent<AudioLoader>()->filename, "tank_hit_small_0")) << "large hits";
    }
    // The hits are made in the order of the parts.
    for (std::size_t k = 0; k < 3; ++k) {
        // Pairs hit 0 with child 2, hit 1 with child 3 and hit 2 with child 4. A different order
        // would put a hit outside the allowed distance if the parts stand far enough apart.
        const Vec3 part = fort.child(k + 2)->position();
        const Vec3 off = hits[k]->transform().position() - part;
        EXPECT_LE(std::abs(off.x), 2.001f) << k;
        EXPECT_LE(std::abs(off.y - kSin25), 2.001f) << k;
    }

    s.stage.command("startFortHitAnimation", "fortificationX");
    EXPECT_TRUE(s.stage.log.hasError("fortificationX"));
    // The three earlier explosions are still there, so an unchanged count means that the unknown
    // name added none.
    EXPECT_EQ(s.named("hit_explosion").size(), 3u);
}

TEST(EffectCommands, GuardStandsInFrontOfTheUnitAndGoes) {
    EffectStage s;
    const Vec3 p = s.pos("c0");
    s.stage.command("startGuardAnimation", "c0");
    GameObject* guard = s.last("CFX2_Guard");
    ASSERT_TRUE(guard);
    expectNear(guard->transform().localScale(), {4, 4, 4});
    // Player units face left, towards -x, so 2 units in front of c0 means a smaller x.
    expectNear(guard->transform().position(), p + Vec3(-2, 0, 0));
    expectEuler(guard->transform(), {-10, 60, -15});
    s.stage.frames(60);
    EXPECT_TRUE(s.named("CFX2_Guard").empty());
    EXPECT_FALSE(s.stage.log.hasError());
}

TEST(EffectCommands, CapturePointEffectFliesToTheBallAtTheGivenSpeed) {
    EffectStage s;
    const Vec3 p = s.pos("e1");
    const Vec3 ball = s.pos("CPBall");
    s.stage.command("startGetCPVFX", "e1_10");
    GameObject* fx = s.last("CP_VFX");
    ASSERT_TRUE(fx);
    auto* move = fx->getComponent<CP_Movement>();
    EXPECT_EQ(move->targetObject.get(), &s.stage.require("CPBall"));
    EXPECT_FLOAT_EQ(move->speed, 10);
    expectEuler(fx->transform(), {25, 0, 0});
    s.stage.frames(10);
    // 10 units a second for 0.2 s (the creating frame moved it too).
    EXPECT_NEAR(glm::distance(fx->transform().position(), p), 10 * 0.02f * 11, 0.05f);
    // Each frame covers 0.2 units. A distance of 15.3 gives 76.5, cut to 76, and the 3 extra
    // frames cover the cut and the arrival.
    const int frames = static_cast<int>(glm::distance(p, ball) / (10 * 0.02f)) + 3;
    s.stage.frames(frames);
    EXPECT_TRUE(s.named("CP_VFX").empty());

    // One payload has a speed that is no number and the other has none. Each must log exactly one
    // error and make no effect.
    s.stage.command("startGetCPVFX", "e1_fast");
    s.stage.command("startGetCPVFX", "e1");
    EXPECT_EQ(s.stage.log.errors().size(), 2u);
    EXPECT_TRUE(s.named("CP_VFX").empty());

    // No speed: it arrives at once, as every mover does, and is gone at the end of that frame.
    s.stage.log.clear();
    // Zero and negative speeds are numbers, so they are accepted, unlike the two payloads above,
    // and must not leave an effect hanging at the unit.
    for (const char* payload : {"e1_0", "e1_-5"}) {
        SCOPED_TRACE(payload);
        s.stage.command("startGetCPVFX", payload);
        EXPECT_TRUE(s.named("CP_VFX").empty());
    }
    EXPECT_FALSE(s.stage.log.hasError());
}

TEST(EffectCommands, AccumulatingPopupAddsUpHitsUntilItIsGone) {
    EffectStage s;
    s.stage.command("startAccumulativeHitPointPopupText", "e1_30");
    GameObject* popup = s.last("e1_hitPopupText");
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->transform().parent(), &s.stage.require("Canvas").transform());
    EXPECT_EQ(s.label(*popup).text, "30");
    // Kept as a number because the next hit changes the same popup, and the rise by one can then
    // still be measured.
    const int order = popup->getComponent<Canvas>()->sortingOrder;
    const Vec2 at = s.pivotOnScreen(*popup), unit = s.screenOf("e1");
    EXPECT_LE(std::abs(at.x - unit.x), 5.01f);
    EXPECT_LE(std::abs(at.y - unit.y), 5.01f);

    // Lets the animation advance, so that the smaller state time after the second hit proves a
    // restart.
    s.stage.frames(40);
    auto* anim = s.label(*popup).gameObject().getComponent<Animation>();
    const float before = anim->stateTime();
    s.stage.command("startAccumulativeHitPointPopupText", "e1_12");
    // Still one popup: the second hit is added to the existing label, 30 + 12 = 42, and no second
    // object is made.
    ASSERT_EQ(s.named("e1_hitPopupText").size(), 1u);
    EXPECT_EQ(s.label(*popup).text, "42");
    EXPECT_EQ(popup->getComponent<Canvas>()->sortingOrder, order + 1);
    EXPECT_EQ(anim->currentState(), "popupText_anim");
    EXPECT_LT(anim->stateTime(), before);
    const Vec2 again = s.pivotOnScreen(*popup);
    EXPECT_LE(std::abs(again.x - unit.x), 5.01f);
    // A repeated hit shifts the popup at random only sideways, by up to 5 pixels. Its height
    // returns exactly to the unit's, while the first hit may be off on both axes.
    EXPECT_NEAR(again.y, unit.y, 0.01f);

    // Once the popup has removed itself, the next hit starts from 0.
    s.stage.frames(150);
    EXPECT_TRUE(s.named("e1_hitPopupText").empty());
    // Had the old total survived, this would show 35 and not -7. It also shows that negative
    // amounts are accepted.
    s.stage.command("startAccumulativeHitPointPopupText", "e1_-7");
    ASSERT_TRUE(s.last("e1_hitPopupText"));
    EXPECT_EQ(s.label(*s.last("e1_hitPopupText")).text, "-7");
    EXPECT_FALSE(s.stage.log.hasError());
}

TEST(EffectCommands, AccumulatingPopupFailsOnABadAmountOrTotal) {
    EffectStage s;
    s.stage.command("startAccumulativeHitPointPopupText", "e1_x");
    EXPECT_TRUE(s.stage.log.hasError());
    EXPECT_FALSE(s.last("e1_hitPopupText"));

    s.stage.command("startAccumulativeHitPointPopupText", "e1_5");
    GameObject* popup = s.last("e1_hitPopupText");
    ASSERT_TRUE(popup);
    const int order = popup->getComponent<Canvas>()->sortingOrder;
    // The running total is kept in the label's text, so overwriting the text makes the stored
    // total unreadable for the next hit.
    s.label(*popup).text = "lots";
    s.stage.log.clear();
    s.stage.command("startAccumulativeHitPointPopupText", "e1_5");
    EXPECT_TRUE(s.stage.log.hasError("lots"));
    EXPECT_EQ(s.label(*popup).text, "lots");
    EXPECT_EQ(popup->getComponent<Canvas>()->sortingOrder, order) << "a failed command changes nothing";

    // A total at an end of the 32-bit range stays there, so the next hit still reads it.
    for (const auto& [first, then, shown] : {std::tuple{"2147483647", "1", "2147483647"},
                                             std::tuple{"-2147483648", "-1", "-2147483648"},
                                             std::tuple{"2147483000", "2000", "2147483647"}}) {
        // Sets the running total directly. In the last case 2147483000 + 2000 would be 2147485000,
        // which is past the upper end and is held at 2147483647.
        s.label(*popup).text = first;
        s.stage.log.clear();
        s.stage.command("startAccumulativeHitPointPopupText", std::string("e1_") + then);
        EXPECT_EQ(s.label(*popup).text, shown);
        // Adding 0 reads the held total back and writes it again, which would fail if the text had
        // gone beyond the range.
        s.stage.command("startAccumulativeHitPointPopupText", "e1_0");
        EXPECT_EQ(s.label(*popup).text, shown);
        EXPECT_FALSE(s.stage.log.hasError()) << first << " " << then;
    }
}

TEST(EffectCommands, TextPopupsPickTheirTemplateAndColour) {
    struct Case {
        const char* text;
        const char* templateName;
        const char* shown; // nullptr: the template's own text stays
        bool green;
    };
    for (const Case& c : {Case{"+1", "PopupText", "+1", true}, Case{"Critical", "PopupText_Critical", nullptr, false},
                          Case{"Penetrated", "PopupText_Penetrated", nullptr, false},
                          Case{"Miss", "PopupText", "Miss", false}, Case{"critical", "PopupText", "critical", false}}) {
        SCOPED_TRACE(c.text);
        EffectStage s;
        // The expected wording comes from the template's own data, so changing the text there
        // needs no change here. It relies on the label being the first child and the text its
        // first component.
        const std::string templateText =
            Engine::current().resources().prefab(c.templateName)["children"][0]["components"][0].value("text", "");
        // Sent once with a further field and once without; both must give the same kind of popup,
        // so the extra field takes no part in the choice.
        s.stage.command("startPopupText", std::string("c0_") + c.text + "_extra");
        s.stage.command("startPopupText", std::string("c0_") + c.text);
        EXPECT_FALSE(s.stage.log.hasError());
        // The choice goes by the exact word: critical in lower case gets the plain template and
        // shows its own text, while Critical gets a template of its own.
        const auto popups = s.named(c.templateName);
        ASSERT_EQ(popups.size(), 2u) << "a new popup each time";
        GameObject& popup = *popups.back();
        EXPECT_EQ(popup.transform().parent(), &s.stage.require("Canvas").transform());
        EXPECT_EQ(s.label(popup).text, c.shown ? std::string(c.shown) : templateText);
        // The label's animation fades it in, so only its hue is compared.
        const Color col = s.label(popup).color;
        const bool green = col.r == 0 && col.g == 1 && col.b == 0;
        EXPECT_EQ(green, c.green);
        const Vec2 at = s.pivotOnScreen(popup), unit = s.screenOf("c0");
        EXPECT_LE(std::abs(at.x - unit.x), 5.01f);
        EXPECT_LE(std::abs(at.y - unit.y), 5.01f);
    }
}

TEST(EffectCommands, PopupTextRisesAndRisesAgainWhenRestarted) {
    EffectStage s;
    s.stage.command("startAccumulativeHitPointPopupText", "c0_1");
    GameObject* popup = s.last("c0_hitPopupText");
    ASSERT_TRUE(popup);
    // Measures the label against its popup's own rectangle, so the random placement of the popup
    // drops out and only the rise made by the animation is left.
    auto y = [&] { return s.label(*popup).screenRect().y - popup->getComponent<UIElement>()->screenRect().y; };
    const float start = y();
    s.stage.frames(50);
    const float top = y();
    EXPECT_GT(top, start + 20);
    s.stage.command("startAccumulativeHitPointPopupText", "c0_1");
    // The second hit restarts the animation, so the label has to drop back by most of the height
    // it had gained.
    EXPECT_LT(y(), top - 20);
}

TEST(EffectCommands, SupportEffectsByKind) {
    const Color yellow(1, 0.9215686f, 0.0156863f, 1), blue(0, 0, 1, 1), white = Color::white();
    // The place in this list is the kind number sent in the payload: 0 flashes yellow, 8 and 10
    // flash blue, and the others leave the unit white.
    const std::vector<std::pair<const char*, Color>> kinds = {
        {"PS_ww2_Effect_ammo_regain_01", yellow},         {"PS_ww2_Effect_armor_up_01", white},
        {"PS_ww2_Effect_avoid_rate_up_01", white},        {"PS_ww2_Effect_critical_damage_up_01", white},
        {"PS_ww2_Effect_critical_hit_rate_up_01", white}, {"PS_ww2_Effect_explosion_up_01", white},
        {"PS_ww2_Effect_fortification_up_01", white},     {"PS_ww2_Effect_hit_rate_up_01", white},
        {"PS_ww2_Effect_infantry_hp_regain_01", blue},    {"PS_ww2_Effect_peneration_up_01", white},
        {"PS_ww2_Effect_vehicle_hp_regain_01", blue},
    };
    EffectStage s;
    const Vec3 p = s.pos("c0");
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        SCOPED_TRACE(kinds[kind].first);
        s.stage.command("startHealing", "c0_" + std::to_string(kind));
        EXPECT_FALSE(s.stage.log.hasError());
        EXPECT_EQ(s.color("c0"), kinds[kind].second);
        GameObject* fx = s.last(kinds[kind].first);
        ASSERT_TRUE(fx);
        expectNear(fx->transform().position(), p);
        expectEuler(fx->transform(), {-65, 0, 0});
        // The root and its three children are checked separately, because each particle system has
        // a sorting order of its own and one left out could be drawn behind the unit.
        EXPECT_EQ(fx->getComponent<ParticleSystem>()->sortingOrder, 10);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(fx->transform().child(i)->gameObject().getComponent<ParticleSystem>()->sortingOrder, 10) << i;
        // Child 1 moved 5 along the effect's own y.
        const Vec3 template1 = vec3FromJson(Engine::current().resources().prefab(kinds[kind].first)["children"][1].value(
            "position", json::array({0, 0, 0})));
        // The shift is added to the position stored in the template, in the effect's own space, so
        // it follows the effect's tilt and is not straight up in the world.
        expectNear(fx->transform().child(1)->localPosition(), template1 + Vec3(0, 5, 0));
        s.stage.frames(20); // the flash is over
        EXPECT_EQ(s.color("c0"), white);
    }
    // Every support effect plays out and removes itself.
    s.stage.frames(200);
    for (auto& [name, colour] : kinds) EXPECT_TRUE(s.named(name).empty()) << name;
}

TEST(EffectCommands, SupportEffectOfAnUnknownKindChangesNothing) {
    // The valid kinds are 0 to 10, so 11 is just past the end and -1 just before the start. The
    // other two are a word and a missing field.
    for (const char* payload : {"c0_11", "c0_-1", "c0_x", "c0"}) {
        SCOPED_TRACE(payload);
        EffectStage s;
        const std::size_t objects = s.stage.scene().objects().size();
        s.stage.command("startHealing", payload);
        EXPECT_TRUE(s.stage.log.hasError());
        // The number of objects is compared instead of a name, since an unknown kind has no
        // template name to look for.
        EXPECT_EQ(s.stage.scene().objects().size(), objects);
        EXPECT_EQ(s.color("c0"), Color::white());
    }
}

TEST(EffectCommands, SpeechBubbleRidesOnTheUnitShowingTextUpToTheFirstUnderscore) {
    EffectStage s;
    s.stage.command("showSpeechBubble", "e1_Achtung!_ignored");
    EXPECT_FALSE(s.stage.log.hasError());
    GameObject* bubble = s.last("SpeechBubble");
    ASSERT_TRUE(bubble);
    Transform& unit = s.stage.require("e1").transform();
    EXPECT_EQ(bubble->transform().parent(), &unit);
    expectNear(bubble->transform().localScale(), {0.5f, 0.5f, 1});
    // Scale and position are in the unit's space because the bubble is its child; in the world
    // they are also stretched and tilted by the unit.
    expectNear(bubble->transform().localPosition(), {0, 0.65f, -0.1f});
    // The bubble has the same rotation as the unit and adds no tilt of its own.
    expectEuler(bubble->transform(), quatToEuler(unit.rotation()));
    auto* text = bubble->getComponentInChildren<TextMesh>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "Achtung!");

    // It moves with the unit, then fades and goes.
    const Vec3 before = bubble->transform().position();
    s.stage.command("moveForward", "e1");
    // Forward is +x for the enemy side, which stands on the left. The bubble shifts by the same
    // full unit without a command of its own.
    expectNear(bubble->transform().position(), before + Vec3(1, 0, 0));
    s.stage.frames(200);
    EXPECT_TRUE(s.named("SpeechBubble").empty());
}

TEST(EffectCommands, PlacedEffectsLandWhereTheirCommandsSay) {
    EffectStage s;
    const Vec3 p = s.pos("e1");
    // Repeated because both places are drawn at random, and a single draw would seldom come near
    // the limits.
    for (int i = 0; i < 30; ++i) {
        s.stage.command("missVFX", "e1");
        GameObject* miss = s.last("GunMissVFX_BIG");
        ASSERT_TRUE(miss);
        const Vec3 d = miss->transform().position() - p;
        EXPECT_NEAR(d.z, 0, 1e-4f);
        // On the band between the ellipses with half-axes (4, 3) and (6, 4.5).
        const float inner = (d.x / 4) * (d.x / 4) + (d.y / 3) * (d.y / 3);
        // A value of at least 1 for the smaller ellipse means outside it, and at most 1 for the
        // larger means inside. The point (5, 0) gives 1.56 and 0.69, so it lies on the band.
        const float outer = (d.x / 6) * (d.x / 6) + (d.y / 4.5f) * (d.y / 4.5f);
        EXPECT_GE(inner, 0.999f);
        EXPECT_LE(outer, 1.001f);

        s.stage.command("startFragmentExplosion", "e1");
        GameObject* frag = s.last("WFXMR_Explosion StarSmoke");
        ASSERT_TRUE(frag);
        const Vec3 f = frag->transform().position() - p;
        EXPECT_NEAR(f.z, -5, 1e-4f);
        for (float v : {f.x, f.y}) {
            // Fragments are placed at whole steps from -5 to 4 on x and y, at a fixed 5 units
            // nearer the camera.
            EXPECT_NEAR(v, std::round(v), 1e-4f);
            EXPECT_GE(v, -5.001f);
            EXPECT_LE(v, 4.001f);
        }
    }
    // The payload is just the number of an enemy: 1 stands for e1, whose position p is compared
    // below.
    s.stage.command("dropItem", "1");
    GameObject* item = s.last("DropItem");
    ASSERT_TRUE(item);
    expectNear(item->transform().position(), p);
    expectEuler(item->transform(), {25, 0, 0});
    EXPECT_FALSE(s.stage.log.hasError());

    // Misses, fragments and the item all remove themselves.
    s.stage.frames(200);
    for (const char* name : {"GunMissVFX_BIG", "WFXMR_Explosion StarSmoke", "DropItem"})
        EXPECT_TRUE(s.named(name).empty()) << name;
}

TEST(EffectCommands, AMissingUnitFailsBeforeAnythingIsMade) {
    // Apart from the unit the payloads are mostly well formed, so the missing unit is what makes
    // them fail. The exceptions are one, which is no number, and C0, which differs from an
    // existing name only in its capital.
    const std::vector<std::pair<const char*, const char*>> commands = {
        {"startExplosion", "c9"},
        {"startFragmentExplosion", "c9"},
        {"missVFX", "c9"},
        {"startWhiteSmoke", "c9"},
        {"startStatusFire", "c9"},
        {"startHitAnimation", "c9_1"},
        {"startGuardAnimation", "c9"},
        {"startGetCPVFX", "c9_5"},
        {"startAccumulativeHitPointPopupText", "c9_5"},
        {"startPopupText", "c9_Critical"},
        {"startHealing", "c9_0"},
        {"showSpeechBubble", "c9_hello"},
        {"dropItem", "9"},
        {"dropItem", "one"},
        {"startExplosion", "C0"},
    };
    EffectStage s;
    for (auto& [command, payload] : commands) {
        SCOPED_TRACE(command);
        const std::size_t objects = s.stage.scene().objects().size();
        // Emptied in each round, so that an error left by an earlier command cannot pass for this
        // one.
        s.stage.log.clear();
        s.stage.command(command, payload);
        EXPECT_TRUE(s.stage.log.hasError());
        EXPECT_EQ(s.stage.scene().objects().size(), objects);
    }
    // The camera shake is not an object, so the count above would miss it. The failed explosions
    // in the list must not have started it.
    EXPECT_FALSE(s.stage.require("Main Camera").getComponent<Animation>()->isPlaying());
}

} // namespace
} // namespace gv::test
