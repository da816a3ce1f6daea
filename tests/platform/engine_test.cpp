// Engine semantics the game relies on: geometry convention, hierarchy, waits, removal, calls,
// templates, host command order and the text helpers.
#include "platform/components/animation.hpp"
#include "platform/components/camera.hpp"
#include "platform/components/particles.hpp"
#include "platform/components/physics.hpp"
#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/resources.hpp"
#include "support/ExpectNear.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

using namespace gv;
using gv::test::expectNear;

namespace {

// An absolute tolerance, meant for positions and directions of the small sizes used here; larger
// values would need a wider one.
constexpr float kEps = 1e-4f;

// An engine on `settings` with an empty scene and a fixed frame duration.
struct EmptySceneEngine {
    // Ready for use once constructed: the scene is loaded and each frame advances game time by
    // exactly dt. Settings are read when the engine is built, so they have to be passed in here
    // rather than changed later.
    explicit EmptySceneEngine(double dt = 0.1, Settings settings = Settings::defaults()) : engine(std::move(settings)) {
        engine.setSceneList({{"empty", [](Scene&) {}}});
        engine.loadScene(0);
        engine.clock().setFixedFrameDuration(dt);
    }
    Engine engine;
    // Asks the engine on each call, so it gives the current scene even after another one was
    // loaded.
    Scene& scene() { return *engine.scene(); }
};

// Runs with the default step of 0.1 s, which the frame counts in these tests rest on. A test that
// needs another step or other settings makes its own EmptySceneEngine.
struct EngineFixture : ::testing::Test, EmptySceneEngine {};

} // namespace

// Angles are in degrees and forward is +z. The last two cases turn about two axes, because a
// single turn cannot tell one order from another: y before x would leave (90, 90, 0) pointing
// along +x instead of down.
TEST(Geometry, EulerConventionZThenXThenY) {
    // +90 about x turns forward into down.
    expectNear(eulerToQuat({90, 0, 0}) * Vec3(0, 0, 1), {0, -1, 0}, kEps);
    // +90 about y turns forward into +x.
    expectNear(eulerToQuat({0, 90, 0}) * Vec3(0, 0, 1), {1, 0, 0}, kEps);
    // z is applied first, then x, then y: (90, 90, 0) sends +z down (x) and then y leaves it.
    expectNear(eulerToQuat({90, 90, 0}) * Vec3(0, 0, 1), {0, -1, 0}, kEps);
    // x after z: with z = 90, the +x axis becomes +y, then x = 90 turns +y into +z.
    expectNear(eulerToQuat({90, 0, 90}) * Vec3(1, 0, 0), {0, 0, 1}, kEps);
}

TEST(Geometry, EulerRoundTripsWithinHalfOpenRange) {
    const Vec3 cases[] = {{25, 0, 0}, {0, -90, 0}, {10, 20, 30}, {-45, 170, -120}, {0, 180, 0}};
    for (const Vec3& e : cases) {
        const Vec3 back = quatToEuler(eulerToQuat(e));
        for (int i = 0; i < 3; ++i) {
            // The range is open at -180 and closed at 180, so a half turn has one spelling; {0,
            // 180, 0} above sits right on that edge.
            EXPECT_GT(back[i], -180.0f);
            EXPECT_LE(back[i], 180.0f);
        }
        // Rotations are compared, not angles, since different angle triples can give the same
        // rotation. A quaternion and its negative do too, hence the absolute value of the dot
        // product.
        const Quat a = eulerToQuat(e), b = eulerToQuat(back);
        EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-4f) << e.x << "," << e.y << "," << e.z;
    }
}

TEST_F(EngineFixture, OwnAxesMoveIsRotatedButNotScaled) {
    auto& o = scene().createObject("unit");
    o.transform().setEulerAngles({25, 0, 0});
    o.transform().setLocalScale({7, 7, 1});
    o.transform().translate({0, 0, -3});
    const float c = std::cos(25 * kDegToRad), s = std::sin(25 * kDegToRad);
    // Local -z rotated 25 degrees about x: (0, s, -c) * 3.
    expectNear(o.transform().position(), {0, 3 * s, -3 * c}, kEps);
    // The x scale is 7, so a scaled move would end at x = 7 instead of 1. The move along z above
    // cannot show this, as the z scale is 1.
    o.transform().translate({1, 0, 0});
    EXPECT_NEAR(o.transform().position().x, 1, kEps);
}

TEST_F(EngineFixture, ReparentingKeepsWorldOrLocalValues) {
    auto& parent = scene().createObject("parent");
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setEulerAngles({0, 90, 0});
    parent.transform().setLocalScale({2, 2, 2});
    auto& a = scene().createObject("a");
    a.transform().setPosition({1, 2, 3});
    // With true the world placement stays and the local values are worked out anew: under a parent
    // scaled by 2, the local scale has to become 0.5 for the world scale to remain 1.
    a.transform().setParent(&parent.transform(), true);
    expectNear(a.transform().position(), {1, 2, 3}, kEps);
    expectNear(a.transform().lossyScale(), {1, 1, 1}, kEps);
    auto& b = scene().createObject("b");
    b.transform().setPosition({1, 0, 0});
    // With false the local numbers stay as they are, so the object itself jumps to wherever they
    // lead under the new parent.
    b.transform().setParent(&parent.transform(), false);
    expectNear(b.transform().localPosition(), {1, 0, 0}, kEps);
    // Local (1,0,0) scaled by 2 and turned +90 about y: +x goes to -z.
    expectNear(b.transform().position(), {10, 0, -2}, kEps);
    EXPECT_EQ(parent.transform().find("b"), &b.transform());
}

namespace {
// Pairs each mark with the number of the frame it was made in, so a test can check when something
// ran as well as in what order.
struct Recorder : Behaviour {
    std::vector<std::pair<std::string, std::uint64_t>> log;
    std::function<Sequence(Recorder&)> body;
    void mark(std::string what) { log.emplace_back(std::move(what), Time::frameCount()); }
};

// Leaves 1 + repeats marks when it runs to its end. The coroutine holds `r` by reference, so the
// Recorder has to live as long as the sequence does.
Sequence waitsThenMarks(Recorder& r, double seconds, int repeats) {
    r.mark("start");
    for (int i = 0; i < repeats; ++i) {
        co_await wait(seconds);
        r.mark("resume");
    }
}
} // namespace

TEST_F(EngineFixture, SequenceStartsAtOnceAndWaitShorterThanAFrameLastsOneFrame) {
    auto& r = scene().createObject("r").addComponent<Recorder>();
    engine.frame(); // frame 1
    // The body runs up to its first co_await inside this call, so "start" is logged before
    // startSequence returns.
    r.startSequence(waitsThenMarks(r, 0.01, 2));
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].second, 1u); // ran inside the call
    engine.frame();
    engine.frame();
    // Both 0.01 s waits would fit into one 0.1 s frame, yet each resume takes a frame of its own:
    // marks in frames 1, 2 and 3.
    ASSERT_EQ(r.log.size(), 3u);
    EXPECT_EQ(r.log[1].second, 2u);
    EXPECT_EQ(r.log[2].second, 3u);
}

TEST(Sequences, WaitResumesAtFirstFrameWhenItsTimeHasPassed) {
    // 0.1 s frames: a 0.25 s wait started at t=0.1 resumes at t=0.4 (frame 4), not 0.3.
    struct Case { double dt, wait; std::uint64_t frame; };
    // The last three waits are a whole number of frames: 3, 6 and 15. Started in frame 1 they end
    // in frames 4, 7 and 16, and rounding in the summed time must not push them one frame further.
    const Case cases[] = {{0.1, 0.25, 4}, {0.1, 0.3, 4}, {1.0 / 60, 0.1, 7}, {0.02, 0.3, 16}};
    for (const Case& c : cases) {
        // A new engine for each case, so that frame numbers and game time start from 0 again.
        EmptySceneEngine empty(c.dt);
        Engine& engine = empty.engine;
        auto& r = engine.scene()->createObject("r").addComponent<Recorder>();
        engine.frame();
        r.startSequence(waitsThenMarks(r, c.wait, 1));
        // Stops at the second mark. The cap of 40 frames turns a wait that does not end into a
        // failure instead of a hang.
        for (int i = 0; i < 40 && r.log.size() < 2; ++i) engine.frame();
        ASSERT_EQ(r.log.size(), 2u);
        EXPECT_EQ(r.log[1].second, c.frame) << "dt " << c.dt << " wait " << c.wait;
    }
}

namespace {
// Takes a pointer to the handle because the handle exists only once startSequence has returned.
// That works since the first step ends at nextFrame() without reading *self; by the next step the
// caller has stored it.
Sequence stopsItself(Recorder& r, SequenceHandle* self) {
    r.mark("a");
    co_await nextFrame();
    r.stopSequence(*self); // ends this sequence when the step returns
    r.mark("b");
    co_await nextFrame();
    r.mark("never");
}
} // namespace

TEST_F(EngineFixture, StoppingSequencesFromInsideAndByDestroyingTheObject) {
    auto& obj = scene().createObject("r");
    auto& r = obj.addComponent<Recorder>();
    SequenceHandle h;
    h = r.startSequence(stopsItself(r, &h));
    // Enough frames for the third mark, had the sequence gone on: "b" comes in the first of them
    // and "never" would come in the second.
    engine.runFrames(3);
    ASSERT_EQ(r.log.size(), 2u);
    EXPECT_EQ(r.log[1].first, "b");

    r.log.clear();
    // 100 waits of one frame each, so the sequence is still in the middle of its work when its
    // object goes.
    r.startSequence(waitsThenMarks(r, 0.1, 100));
    engine.frame();
    destroy(obj);
    EXPECT_NE(scene().findAny("r"), nullptr) << "removal waits for the end of the frame";
    engine.frame();
    EXPECT_EQ(scene().findAny("r"), nullptr);
    // A sequence ends with the object it was started on. Left in the scheduler, it would resume
    // with a reference to a Recorder that no longer exists.
    EXPECT_EQ(engine.scheduler().sequenceCount(), 0u);
}

TEST_F(EngineFixture, DestroyRemovesChildrenAtEndOfFrameAndAfterDelay) {
    auto& parent = scene().createObject("p");
    scene().createObject("c", &parent.transform());
    auto& later = scene().createObject("later");
    // Due at t = 0.25: the frames end at 0.1, 0.2 and 0.3, so the object outlives two of them and
    // goes with the third.
    destroy(later, 0.25);
    // Just the parent is named here; "c" has to go because it hangs under it.
    destroy(parent);
    EXPECT_NE(scene().findAny("c"), nullptr);
    engine.frame();
    EXPECT_EQ(scene().findAny("p"), nullptr);
    EXPECT_EQ(scene().findAny("c"), nullptr);
    engine.frame();
    EXPECT_NE(scene().findAny("later"), nullptr);
    engine.frame();
    EXPECT_EQ(scene().findAny("later"), nullptr) << "removed at the end of the first frame with t >= 0.25";
}

namespace {
// Hangs a new child under its own object when that object is removed.
struct SpawnChildOnDestroy : Behaviour {
    // Runs while the removal is already under way, so the new child was not there when destroy()
    // was called.
    void onDestroy() override { gameObject().scene().createObject("late child", &transform()); }
};
} // namespace

TEST_F(EngineFixture, EverythingThatIsAChildAtTheEndOfTheFrameGoesWithItsParent) {
    // Made under the object after destroy() in the same frame, moved under it, and made by its own
    // onDestroy hook: none of them may outlive it (they would hang from freed memory).
    auto& parent = scene().createObject("p");
    parent.addComponent<SpawnChildOnDestroy>();
    // Two levels below the parent, so that "new child", made under it later, checks the whole
    // subtree and not just direct children.
    auto& grand = scene().createObject("grand", &scene().createObject("c", &parent.transform()).transform());
    auto& moved = scene().createObject("moved");
    destroy(parent);
    scene().createObject("new child", &grand.transform());
    moved.transform().setParent(&parent.transform());
    // Taken while all four are alive. These references can be asked after the frame, when plain
    // pointers to the same objects would dangle.
    const std::vector<ObjectRef> refs = {&parent, &grand, &moved, scene().findAny("new child")};
    engine.frame();
    for (std::size_t i = 0; i < refs.size(); ++i) EXPECT_FALSE(refs[i]) << i;
    // Could not be listed above, as it is made during the frame; it is looked up by name instead,
    // and the empty object list confirms it.
    EXPECT_EQ(scene().findAny("late child"), nullptr);
    EXPECT_EQ(scene().objects().size(), 0u);
    // One more frame on the emptied scene, which would run into anything still pointing at the
    // removed objects.
    engine.frame();
}

TEST_F(EngineFixture, ComponentRefNoticesRemovalOfItsObjectOrOfTheComponent) {
    auto& a = scene().createObject("a");
    auto& b = scene().createObject("b");
    ComponentRef<Camera> onA = &a.addComponent<Camera>();
    ComponentRef<Camera> onB = &b.addComponent<Camera>();
    ComponentRef<Camera> none;
    EXPECT_FALSE(none);
    destroy(a);
    // Takes the component away but leaves its object. As with destroy(), the change waits for the
    // end of the frame.
    b.removeComponent(*onB.get());
    EXPECT_TRUE(onA) << "still there until the end of the frame";
    EXPECT_TRUE(onB);
    engine.frame();
    EXPECT_FALSE(onA);
    // A reference whose target is gone gives null, not the old address.
    EXPECT_EQ(onA.get(), nullptr);
    EXPECT_FALSE(onB);
    EXPECT_NE(scene().findAny("b"), nullptr);
}

TEST_F(EngineFixture, RepeatingCallsFirstAfterDelayThenAtInterval) {
    auto& r = scene().createObject("r").addComponent<Recorder>();
    engine.frame(); // t = 0.1
    r.invokeRepeating([&] { r.mark("tick"); }, 0.3, 0.2);
    engine.runFrames(10); // up to t = 1.1
    std::vector<std::uint64_t> frames;
    for (auto& [what, f] : r.log) frames.push_back(f);
    // Started at 0.1 with a delay of 0.3, the first call is due at 0.4 (frame 4), then at 0.6, 0.8
    // and 1.0. The next, at 1.2, lies past the last frame at 1.1.
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{4, 6, 8, 10}));
    // Without an argument it drops the object's calls. The five frames after it reach 1.6 and
    // would otherwise bring ticks at 1.2, 1.4 and 1.6.
    r.cancelInvoke();
    engine.runFrames(5);
    EXPECT_EQ(r.log.size(), 4u);

    // An interval shorter than the frame keeps its rate: ten 0.01 s calls in each 0.1 s frame.
    int fast = 0, everyFrame = 0;
    r.invokeRepeating([&] { ++fast; }, 0, 0.01);
    // An interval of 0 does not move the due time on, so the call is held to one run a frame;
    // catching up as the fast one does would have no end.
    r.invokeRepeating([&] { ++everyFrame; }, 0, 0);
    // Time goes from 1.6 to 1.9. The fast call is due at 1.60, 1.61 and so on up to 1.90, both
    // ends included, which makes 31.
    engine.runFrames(3);
    EXPECT_EQ(fast, 31) << "the call due at once, then ten per frame";
    EXPECT_EQ(everyFrame, 3) << "no interval: once a frame";
}

TEST_F(EngineFixture, AfterAPauseGameTimeGoesOnFromWhereItStoppedWithoutABurstOfCalls) {
    // Frames measured in real time, a call every 0.01 s of game time. However long the pause was,
    // the first frame after it takes one nominal frame (1/60 s): nothing of the pause is caught up.
    auto& r = scene().createObject("r").addComponent<Recorder>();
    // Without a fixed duration the clock measures real time, which is what makes a pause matter
    // here.
    engine.clock().setFixedFrameDuration(std::nullopt);
    int calls = 0;
    r.invokeRepeating([&] { ++calls; }, 0, 0.01);
    engine.frame();
    engine.pause();
    EXPECT_TRUE(engine.paused());
    const double stopped = engine.clock().time();
    const int callsBefore = calls;
    engine.resume();
    engine.frame();
    // The frame's duration is compared as a float but the clock's time as a double, so the two
    // expected values are rounded differently on purpose.
    EXPECT_DOUBLE_EQ(engine.clock().deltaTime(), static_cast<float>(1.0 / 60.0));
    EXPECT_DOUBLE_EQ(engine.clock().time(), stopped + 1.0 / 60.0);
    // 1/60 s is about 0.0167 s, and a span of that length holds one or two multiples of 0.01 s,
    // depending on where it starts.
    EXPECT_LE(calls - callsBefore, 2) << "the calls due in one nominal frame";
}

TEST_F(EngineFixture, DueCallsRunInDueTimeOrderAcrossCallsWithinALongFrame) {
    // Each 0.1 s frame covers several due times of several calls: they interleave as they would
    // at one due time per frame, ties in creation order. A call made by a running call counts from
    // that call's due time and runs in the same frame when it falls due there.
    auto& r = scene().createObject("r").addComponent<Recorder>();
    engine.frame(); // t = 0.1
    std::string order;
    r.invokeRepeating([&] { order += 'A'; }, 0.05, 0.05); // 0.15, 0.2, 0.25, 0.3
    r.invokeRepeating([&] { order += 'B'; }, 0.05, 0.1);  // 0.15, 0.25
    r.invokeRepeating([&] { order += 'C'; }, 0.02, 0.1);  // 0.12, 0.22
    r.invoke([&] {
        order += 'o';
        // Counted from the due time of the call that makes it, 0.13 + 0.04 = 0.17, which still
        // falls in this frame. Counted from the frame's time, 0.2, it would be due at 0.24 and run
        // in the next one.
        r.invoke([&] { order += 'n'; }, 0.04); // 0.17 once
    }, 0.03); // 0.13 once
    engine.frame(); // t = 0.2
    // By due time: C 0.12, o 0.13, A and B 0.15, n 0.17, A 0.2. A comes before B at 0.15 because
    // it was created first.
    EXPECT_EQ(order, "CoABnA");
    order.clear();
    engine.frame(); // t = 0.3
    // C 0.22, A and B 0.25, A 0.3. The tie goes to A again, though its call has been repeated in
    // between.
    EXPECT_EQ(order, "CABA");
}

TEST_F(EngineFixture, AfterFrameCallsRunInOrderUntilRemovedEvenFromInsideOne) {
    std::string ran;
    int a = 0, b = 0, late = 0;
    a = engine.addAfterFrame([&] { ran += 'a'; });
    // The lambda refers to `b` itself and reads it when it runs, after the assignment here has
    // stored the id.
    b = engine.addAfterFrame([&] {
        ran += 'b';
        // True from its second run on: after the first frame the text is "ab", and in the second
        // frame this run makes it "abb".
        if (ran.size() >= 3) engine.removeAfterFrame(b); // itself, while the calls run
        // Adds the call once. `late` is 0 until an id is stored, so this relies on ids that are
        // not 0.
        if (!late) late = engine.addAfterFrame([&] { ran += 'c'; });
    });
    engine.frame();
    EXPECT_EQ(ran, "ab") << "a call added from inside one first runs in the next frame";
    engine.removeAfterFrame(a);
    engine.removeAfterFrame(12345); // unknown: ignored
    engine.frame();
    EXPECT_EQ(ran, "abbc");
    engine.frame();
    EXPECT_EQ(ran, "abbcc") << "b removed itself in the frame before";
}

namespace {
struct Stepper : Behaviour {
    float speed = 0;
    int hits = 0;
    std::string label;
    std::vector<std::string> order;
    // Ties the names used in content and by callMethod to the members. A name not listed here is
    // an error for both, as the template test shows.
    static void describe(Fields<Stepper>& f) {
        f.add("speed", &Stepper::speed).add("hits", &Stepper::hits).add("label", &Stepper::label);
        f.method("bump", &Stepper::bump);
    }
    void bump() { ++hits; }
    // Logs the label as it is at that moment, so the entry shows whether the content's fields were
    // set before awake ran.
    void awake() override { order.push_back("awake:" + label); }
    void start() override { order.push_back("start"); }
};

struct ContentDir {
    std::filesystem::path dir;
    ContentDir() {
        // Process id and test name keep tests that run side by side apart. gtest has a current
        // test only while one is running, so this has to be created inside a test.
        dir = std::filesystem::temp_directory_path() / ("gv_content_" + std::to_string(::getpid()) + "_" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir / "fx");
    }
    ~ContentDir() { std::filesystem::remove_all(dir); }
    // Replaces a file of the same name. The stream is a temporary that closes at the end of the
    // statement, so the text can be read back at once. Folders other than "fx" have to exist
    // already.
    void write(const std::string& rel, const std::string& text) const {
        std::ofstream(dir / rel) << text;
    }
    // The default settings with this folder as the content.
    Settings settings() const {
        Settings s = Settings::defaults();
        s.set("content.dir", dir.string());
        return s;
    }
};
} // namespace

TEST(Content, TemplateCopySetsFieldsBeforeAwakeAndPlacesTheCopy) {
    ContentDir content;
    // The type name in the template is looked up while the copy is built, so it has to be
    // registered before the first instantiate.
    TypeRegistry::instance().add<Stepper>("Stepper");
    content.write("fx/thing.prefab.json", R"({"name": "thing", "tag": "Fire", "scale": [2, 2, 2],
        "components": [{"type": "Stepper", "speed": 2.5, "label": "hot"}],
        "children": [{"name": "spark", "position": [0, 1, 0]}]})");
    // instantiate is not handed an engine, so this one has to exist before the calls below, with
    // its content folder already set.
    EmptySceneEngine empty(0.1, content.settings());
    Engine& engine = empty.engine;

    GameObject& a = instantiate("fx/thing", {1, 0, 0}, eulerToQuat({0, 90, 0}));
    GameObject& b = instantiate("fx/thing", {5, 0, 0}, Quat(1, 0, 0, 0));
    auto* st = a.getComponent<Stepper>();
    ASSERT_NE(st, nullptr);
    EXPECT_FLOAT_EQ(st->speed, 2.5f);
    // awake has run inside instantiate and found the label in place. start is not in the list yet;
    // it comes with the first frame.
    EXPECT_EQ(st->order, (std::vector<std::string>{"awake:hot"}));
    EXPECT_EQ(a.tag, "Fire");
    // The child's local (0, 1, 0) is doubled by the template's scale, left alone by the turn about
    // y, and moved by (1, 0, 0).
    expectNear(a.transform().find("spark")->position(), {1, 2, 0}, kEps);
    expectNear(b.transform().position(), {5, 0, 0}, kEps);
    // Each copy gets components of its own, so changing one leaves the other as it was.
    EXPECT_NE(a.getComponent<Stepper>(), b.getComponent<Stepper>());
    engine.frame();
    EXPECT_EQ(st->order.back(), "start");
    EXPECT_EQ(a.getComponent<Stepper>()->typeName(), "Stepper");

    callMethod(a, "Stepper", "bump");
    EXPECT_EQ(st->hits, 1);
    EXPECT_THROW(callMethod(a, "Stepper", "nope"), GameError);
    EXPECT_THROW(instantiate("fx/missing", {}, Quat(1, 0, 0, 0)), GameError);

    // The field name is misspelt on purpose: an unknown field stops the build with an error
    // instead of being passed over.
    content.write("fx/bad.prefab.json", R"({"components": [{"type": "Stepper", "speeed": 1}]})");
    EXPECT_THROW(instantiate("fx/bad", {}, Quat(1, 0, 0, 0)), GameError);
}

namespace {
struct Commands : Behaviour, HostCommandTarget {
    std::vector<std::string> seen;
    CommandTable table;
    // The handlers capture `this`, so the table is good for this one component, at the address
    // where it was built.
    Commands() {
        table.add("first", [this](const std::string& p) { seen.push_back("first:" + p); })
            .add("fails", [this](const std::string& p) {
                seen.push_back("fails-begin");
                parseInt(p); // throws on a bad payload
                seen.push_back("fails-end");
            })
            .add("second", [this](const std::string& p) { seen.push_back("second:" + p); });
    }
    const CommandTable& commandTable() const override { return table; }
};
} // namespace

TEST_F(EngineFixture, HostCommandsRunInOrderAndFailuresAreLoggedNotFatal) {
    auto& c = scene().createObject("comm").addComponent<Commands>();
    LogCapture log;
    // Posted commands wait in a queue and are handled in the frame below, in the order they were
    // posted.
    engine.host().post("first", "a b");
    engine.host().post("Second", "x"); // case matters: unknown
    engine.host().post("fails", "abc");
    engine.host().post("second", "");
    engine.frame();
    // "Second" leaves no entry, as names are matched with case. "fails" leaves its first one and
    // is cut off where parseInt throws. "second" still runs after both, with its empty payload.
    EXPECT_EQ(c.seen, (std::vector<std::string>{"first:a b", "fails-begin", "second:"}));
    EXPECT_TRUE(log.hasError("Unknown host command: Second"));
    EXPECT_TRUE(log.hasError("not an integer"));
}

TEST(Text, SplitKeepsEmptyFieldsAndNeverLimits) {
    EXPECT_EQ(split("a__b", '_'), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split("", '_'), (std::vector<std::string>{""}));
    EXPECT_EQ(split("_", '_'), (std::vector<std::string>{"", ""}));
    // Seven separators give eight fields. The count is the number of separators plus one, so even
    // empty text gives one empty field.
    EXPECT_EQ(split("1_2_3_4_5_6_7_8", '_').size(), 8u);
}

TEST(Text, IntegerParsing) {
    struct Case { const char* text; bool ok; std::int32_t value; };
    // The whole text has to be one decimal number. Blanks around it, a sign and leading zeros are
    // accepted, while blanks inside, a fraction or a hex prefix are not. 2147483648 is one past
    // the largest value and is refused, not wrapped round.
    const Case cases[] = {{"5", true, 5},          {"-3", true, -3},          {"+7", true, 7},
                          {" 12 ", true, 12},      {"05", true, 5},           {"2147483647", true, 2147483647},
                          {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"", false, 0},
                          {"1.5", false, 0},       {"abc", false, 0},         {"-", false, 0},
                          {"1 2", false, 0},       {"0x10", false, 0}};
    for (const Case& c : cases) {
        std::int32_t v = 0;
        EXPECT_EQ(tryParseInt(c.text, v), c.ok) << c.text;
        // The output is looked at only after success; what it holds after a refusal is not part of
        // the contract checked here.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // Same rules as tryParseInt, but a refusal is thrown instead of returned.
    EXPECT_THROW(parseInt("x"), GameError);
}

TEST(Text, DecimalParsingIsLocaleIndependent) {
    struct Case { const char* text; bool ok; double value; };
    // The point is the decimal separator whatever the locale, so "1,5" is refused. An exponent
    // needs digits on both sides of the e, and the words nan and inf are not numbers here.
    const Case cases[] = {{"0.5", true, 0.5}, {"-2", true, -2},   {"+1.25", true, 1.25}, {"1e3", true, 1000},
                          {"2.5E-2", true, 0.025}, {".5", true, 0.5}, {"5.", true, 5},   {" 3 ", true, 3},
                          {"abc", false, 0}, {"1,5", false, 0},   {"", false, 0},     {"e5", false, 0},
                          {"1e", false, 0},  {"nan", false, 0},   {"inf", false, 0},
                          // Beyond the range is an error; below it rounds to 0.
                          {"1e308", true, 1e308}, {"1e309", false, 0}, {"-18e307", false, 0},
                          {"1e-400", true, 0}, {"-0.0001e-320", true, -0.0}, {"0.00000e99999", true, 0},
                          {"123456e-330", true, 0}, {"0.0012e-321", true, 0}, {"1e-310", true, 1e-310},
                          {"5e-324", true, 5e-324}};
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(tryParseDouble(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST(Text, FloatParsingRefusesWhatIsBeyondTheFloatRangeAndRoundsWhatIsBelowIt) {
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Case { const char* text; bool ok; float value; };
    // The border is where rounding to float would leave the range, about 3.40282357e38. So
    // 3.40282356e38 is slightly above the largest float but still rounds to it, while 3.4028236e38
    // is refused.
    const Case cases[] = {{"12.7", true, 12.7f}, {"3.402823e38", true, 3.402823e38f},
                          {"3.4028235e38", true, kMax}, {"-3.40282356e38", true, -kMax},
                          {"3.4028236e38", false, 0}, {"1e39", false, 0}, {"-1e39", false, 0},
                          {"1e400", false, 0}, {"1e-50", true, 0}, {"-1e-400", true, -0.0f},
                          {"1e-45", true, 1e-45f}};
    for (const Case& c : cases) {
        // Starts at 1, so a parser that reports success for a tiny number but forgets to write the
        // 0 is noticed.
        float v = 1;
        EXPECT_EQ(tryParseFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            // -0.0f equals 0.0f, so the comparison above cannot tell them apart. The sign has to
            // survive rounding down to zero.
            EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
        }
    }
    EXPECT_THROW(parseFloat("1e39"), GameError);
}

TEST(Text, NumbersAreFormattedAsTheyAreSentBack) {
    struct Case { double v; const char* text; };
    // Seven significant digits, without trailing zeros. That hides the error of 0.1f widened to a
    // double, and makes 12345678, with its eight digits, switch to the exponent form 1.234568E+07.
    // Negative zero loses its sign.
    const Case cases[] = {{0.5, "0.5"}, {2.0, "2"}, {12.7, "12.7"}, {0.1f, "0.1"}, {-3.25, "-3.25"},
                          {1234567.0, "1234567"}, {12345678.0, "1.234568E+07"}, {1e-7, "1E-07"},
                          {0.0, "0"}, {-0.0, "0"}, {100.0, "100"}};
    for (const Case& c : cases) EXPECT_EQ(formatNumber(c.v), c.text) << c.v;
    EXPECT_EQ(formatInt(-5), "-5");
}

TEST_F(EngineFixture, ScreenPointsAndRaysThroughTheOrthographicCamera) {
    engine.setViewSize({1280, 720});
    auto& camObj = scene().createObject("Main Camera");
    auto& cam = camObj.addComponent<Camera>();
    cam.orthographicSize = 10;
    camObj.transform().setPosition({0, 5, -20});
    ASSERT_EQ(Camera::main(), &cam);
    // The centre pixel looks straight down the camera's forward axis through its position.
    Ray r = cam.screenPointToRay({640, 360, 0});
    EXPECT_NEAR(r.origin.x, 0, kEps);
    EXPECT_NEAR(r.origin.y, 5, kEps);
    expectNear(r.direction, {0, 0, 1}, kEps);
    // The top-right corner is orthographicSize up and size * aspect right.
    r = cam.screenPointToRay({1280, 720, 0});
    // The half height is 10 and the aspect 1280 / 720, so the half width is about 17.78. Pixels
    // count from the bottom left, which puts (1280, 720) at the top right.
    EXPECT_NEAR(r.origin.x, 10 * 1280.0f / 720.0f, 1e-3f);
    EXPECT_NEAR(r.origin.y, 15, kEps);
    // And back: a world point maps to its pixel, also with the camera tilted.
    camObj.transform().setEulerAngles({30, 0, 0});
    const Vec3 world{3, 1, 4};
    const Vec3 px = cam.worldToScreenPoint(world);
    const Ray back = cam.screenPointToRay({px.x, px.y, 0});
    // A pixel has lost the depth, so the world point cannot be compared directly. It lies on the
    // ray when the vector to it from the origin is parallel to the direction, that is, when their
    // cross product is zero.
    const Vec3 toPoint = world - back.origin;
    expectNear(glm::cross(toPoint, back.direction), {0, 0, 0}, 1e-3f);
}

TEST_F(EngineFixture, ButtonsClickOnReleaseOverThemAndAreHitThroughTheirImage) {
    engine.setViewSize({1280, 720});
    auto& canvas = scene().createObject("Canvas");
    canvas.addComponent<Canvas>();
    auto& obj = scene().createObject("Deploy", &canvas.transform());
    auto& img = obj.addComponent<Image>();
    // With both anchors and the pivot at the lower left corner, the image covers x from 10 to 210
    // and y from 10 to 90, and the taps below are placed by that.
    img.anchorMin = img.anchorMax = {0, 0};
    img.pivot = {0, 0};
    img.anchoredPosition = {10, 10};
    img.sizeDelta = {200, 80};
    auto& button = obj.addComponent<Button>(); // its own default rectangle sits at the view centre
    int clicks = 0;
    button.onClick.add([&] { ++clicks; });
    // Press and release are queued together as pointer 0, then two frames run so that both have
    // been handled before the clicks are counted.
    auto tap = [&](Vec2 down, Vec2 up) {
        engine.input().queuePointer(0, PointerAction::Down, down);
        engine.input().queuePointer(0, PointerAction::Up, up);
        engine.runFrames(2);
    };
    tap({50, 50}, {60, 40});
    EXPECT_EQ(clicks, 1);
    // The view centre is where the button's own default rectangle lies. A click here would mean
    // that rectangle was used instead of the image's.
    tap({640, 360}, {640, 360}); // the centre is not the button
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(UISystem::isPointOverElement({640, 360}));
    EXPECT_TRUE(UISystem::isPointOverElement({20, 20}));
    tap({50, 50}, {600, 300}); // released elsewhere: no click
    EXPECT_EQ(clicks, 1);
    // The tap that follows hits the image just as the first one did, so this flag alone keeps it
    // from clicking.
    button.interactable = false;
    tap({50, 50}, {50, 50});
    EXPECT_EQ(clicks, 1);
}

TEST(SceneLoading, KeptObjectsMoveIntoTheNewSceneWithTheirColliders) {
    Engine engine;
    engine.setSceneList({{"a", [](Scene& s) { s.createObject("old"); }}, {"b", [](Scene& s) { s.createObject("new"); }}});
    engine.loadScene(0);
    engine.clock().setFixedFrameDuration(0.1);
    auto& keeper = engine.scene()->createObject("keeper");
    keeper.transform().setPosition({0, 0, 5});
    keeper.addComponent<BoxCollider>();
    engine.keepAcrossLoads(keeper);
    engine.frame();
    engine.loadScene(1);
    engine.frame();
    EXPECT_EQ(find("old"), nullptr);
    // The same object at the same address, not a copy, so references held to a kept object stay
    // good across the load.
    ASSERT_EQ(find("keeper"), &keeper);
    EXPECT_EQ(&keeper.scene(), engine.scene());
    // From z = -10 along +z, straight at the box at z = 5. A hit shows that the new scene's
    // physics knows the collider, which the object's presence in the scene would not prove.
    auto hit = Physics::raycast({{0, 0, -10}, {0, 0, 1}});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(&hit->gameObject(), &keeper);
}

namespace {
struct Remover : Behaviour {
    int calls = 0;
    static void describe(Fields<Remover>& f) { f.method("remove", &Remover::remove); }
    void remove() {
        ++calls;
        // Called from an animation event on the very object it removes. Since destroy() waits for
        // the end of the frame, the animation that made the call can still finish its step.
        destroy(gameObject());
    }
};
} // namespace

TEST(Content, KeyframeAnimationSamplesRestartsStatesAndFiresEvents) {
    ContentDir content;
    TypeRegistry::instance().add<Remover>("Remover");
    content.write("fx/fade.prefab.json", R"({"name": "fade", "components": [
        {"type": "SpriteRenderer", "color": [1, 0, 0, 1]},
        {"type": "Remover"},
        {"type": "Animation", "defaultClip": "reveal", "clips": [
            {"name": "reveal", "length": 0.4, "tracks": [{"property": "alpha", "keys": [[0, 0], [0.4, 1]]}]},
            {"name": "grow", "length": 0.2, "tracks": [{"property": "localScale", "keys": [[0, [1, 1, 1]], [0.2, [3, 3, 1]]]}],
             "events": [{"time": 0.2, "component": "Remover", "method": "remove"}]}]}]})");
    EmptySceneEngine empty(0.1, content.settings());
    Engine& engine = empty.engine;
    GameObject& obj = instantiate("fx/fade", {}, Quat(1, 0, 0, 0));
    auto* anim = obj.getComponent<Animation>();
    auto* sr = obj.getComponent<SpriteRenderer>();
    anim->play();
    EXPECT_FLOAT_EQ(sr->color.a, 0); // the first key at once
    engine.runFrames(2);
    // 0.2 s into a fade of 0.4 s from 0 to 1 is half way.
    EXPECT_NEAR(sr->color.a, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(sr->color.r, 1) << "alpha keys leave the tint alone";
    anim->play("reveal"); // restarts from the beginning
    EXPECT_FLOAT_EQ(sr->color.a, 0);
    // 0.5 s, past the clip's 0.4 s, so this looks at the state after the end and not at the last
    // key itself.
    engine.runFrames(5);
    EXPECT_FLOAT_EQ(sr->color.a, 1);
    EXPECT_FALSE(anim->isPlaying()) << "a clip that is not looped ends holding its last pose";
    EXPECT_THROW(anim->play("missing"), GameError);

    anim->play("grow");
    engine.frame();
    // Half way through the 0.2 s clip, between scales 1 and 3. The event at 0.2 s is not due yet,
    // hence no call below.
    EXPECT_NEAR(obj.transform().localScale().x, 2, 1e-5f);
    EXPECT_EQ(obj.getComponent<Remover>()->calls, 0);
    engine.frame(); // the event at the clip's end removes the object
    // From here on `obj`, `anim` and `sr` refer to removed things, so the check goes by name.
    EXPECT_EQ(engine.scene()->findAny("fade"), nullptr);
}

TEST_F(EngineFixture, ParticleEffectIsAliveWhileEmittingOrParticlesRemain) {
    auto& ps = scene().createObject("boom").addComponent<ParticleSystem>();
    ps.loop = false;
    // Emission ends at 0.3 s but the particles live for 0.5 s, which leaves a stretch where the
    // effect has stopped playing and is still alive.
    ps.duration = 0.3f;
    ps.rateOverTime = 0;
    // One burst of 20 at time 0. With the rate at 0 no other particles come, so the count is
    // exact.
    ps.bursts = {{0, 20}};
    ps.startLifetimeMin = ps.startLifetimeMax = 0.5f;
    ps.play();
    engine.frame();
    EXPECT_EQ(ps.particles().size(), 20u);
    EXPECT_TRUE(ps.isAlive());
    // Now at 0.4 s: past the duration, with the particles still within their 0.5 s.
    engine.runFrames(3);
    EXPECT_FALSE(ps.isPlaying()) << "one cycle of 0.3 s, then it stops emitting";
    EXPECT_TRUE(ps.isAlive()) << "its particles still live";
    // Now at 0.7 s, when the particles from the first frame have run out.
    engine.runFrames(3);
    EXPECT_FALSE(ps.isAlive());
    EXPECT_NEAR(ps.time(), 0.3f, 1e-5f) << "the playback position stays where emission ended";
}

TEST_F(EngineFixture, NestedCanvasesDrawByTheirSortingOrder) {
    auto& root = scene().createObject("Canvas");
    root.addComponent<Canvas>();
    auto& back = scene().createObject("back", &root.transform());
    Image& backImage = back.addComponent<Image>();
    // Builds a popup with a canvas of its own under the root and one image inside it, and returns
    // that image. The order is set on the popup's canvas, not on the image.
    auto make = [&](const char* name, int order) -> Image& {
        auto& popup = scene().createObject(name, &root.transform());
        popup.addComponent<Canvas>().sortingOrder = order;
        return scene().createObject(std::string(name) + "_label", &popup.transform()).addComponent<Image>();
    };
    // Made before "low" on purpose: in the order of creation it would be drawn first, by its
    // sorting order it comes last.
    Image& high = make("high", 2);
    Image& low = make("low", 1);
    auto& after = scene().createObject("after", &root.transform());
    Image& afterImage = after.addComponent<Image>();
    const auto list = UISystem::drawList(scene());
    // The list runs from back to front. The root's own images come first, even "after", which was
    // created behind both popups; then the nested canvases follow with rising order.
    EXPECT_EQ(list, (std::vector<UIElement*>{&backImage, &afterImage, &low, &high}));
}

TEST_F(EngineFixture, ComponentLookUpsFollowAddedAndRemovedComponents) {
    // Answers are remembered, so each change of the components must show in the next look-up.
    auto& o = scene().createObject("o");
    // Asked before anything is added, so that "none" is the remembered answer, which has to be
    // given up once a Recorder arrives.
    EXPECT_EQ(o.getComponent<Recorder>(), nullptr);
    EXPECT_EQ(o.getComponent<Behaviour>(), nullptr);
    auto& sr = o.addComponent<SpriteRenderer>();
    // A look-up by base class finds the derived component, so adding a SpriteRenderer changes the
    // answer for Renderer as well.
    EXPECT_EQ(o.getComponent<Renderer>(), &sr);
    EXPECT_EQ(o.getComponent<Recorder>(), nullptr);
    auto& rec = o.addComponent<Recorder>();
    EXPECT_EQ(o.getComponent<Recorder>(), &rec);
    EXPECT_EQ(o.getComponent<Behaviour>(), &rec);
    // The two lists are kept apart: the sprite renderer is no behaviour and the recorder is
    // nothing to draw, so each holds one entry.
    EXPECT_EQ(o.behaviours().size(), 1u);
    EXPECT_EQ(o.drawables().size(), 1u);
    o.removeComponent(sr);
    EXPECT_EQ(o.getComponent<SpriteRenderer>(), &sr); // still there until the end of the frame
    engine.frame();
    EXPECT_EQ(o.getComponent<SpriteRenderer>(), nullptr);
    EXPECT_TRUE(o.drawables().empty());
    o.removeComponent(rec);
    engine.frame();
    EXPECT_EQ(o.getComponent<Behaviour>(), nullptr);
    EXPECT_TRUE(o.behaviours().empty());
}

namespace {
// Writes each per-frame hook it gets to a shared log; `then` runs once from the next lateUpdate.
struct PhaseLog : Behaviour {
    // Not owned, and used by the hooks without a check: it has to be set before the first frame,
    // and the vector has to outlive the frames that write to it.
    std::vector<std::string>* log = nullptr;
    std::string id;
    std::function<void()> then;
    void start() override { log->push_back(id + ".start"); }
    void fixedUpdate() override { log->push_back(id + ".fixed"); }
    void update() override { log->push_back(id + ".update"); }
    void lateUpdate() override {
        log->push_back(id + ".late");
        // Emptied before the call, so it runs once and the function may set a new `then` for the
        // next frame. The local copy also keeps it alive while it runs.
        if (auto f = std::exchange(then, nullptr)) f();
    }
};
struct Silent : Behaviour {}; // every per-frame hook left at its default

// The log and the enabled flag are set after the component is added but before a frame runs, so a
// disabled one does not start and leaves no entries.
PhaseLog& addPhaseLog(GameObject& o, std::vector<std::string>& log, std::string id, bool enabled = true) {
    auto& b = o.addComponent<PhaseLog>();
    b.log = &log;
    b.id = std::move(id);
    b.enabled = enabled;
    return b;
}
} // namespace

TEST(FramePhases, BehavioursJoiningAfterEveryoneStartedRunEachPhaseInOrder) {
    // Once every behaviour has started and the silent ones have been left out, a newcomer (added
    // during a pass, enabled late, or next to a removed one) still starts before its first update.
    EmptySceneEngine e(0.02); // one fixed step a frame
    std::vector<std::string> log;
    auto& a = e.scene().createObject("a");
    a.addComponent<Silent>();
    addPhaseLog(a, log, "a");
    auto& later = e.scene().createObject("later");
    PhaseLog& idle = addPhaseLog(later, log, "idle", false);
    PhaseLog& dropped = addPhaseLog(later, log, "dropped", false);
    e.engine.frame();
    // The two disabled behaviours get no hook at all, not even start. The silent one runs but has
    // nothing to log.
    EXPECT_EQ(log, (std::vector<std::string>{"a.start", "a.fixed", "a.update", "a.late"}));

    log.clear();
    auto* aLog = a.getComponent<PhaseLog>();
    // Added during a frame's last phase, so "b" is too late for that frame. It starts in the next
    // one, ahead of the fixed step.
    aLog->then = [&] { addPhaseLog(e.scene().createObject("b"), log, "b"); };
    e.engine.frame();
    e.engine.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a.fixed", "a.update", "a.late", "b.start", "a.fixed", "b.fixed",
                                             "a.update", "b.update", "a.late", "b.late"}));

    log.clear();
    // Removed without ever having been started, from the same object as `idle`, whose late start
    // below must not suffer from it.
    later.removeComponent(dropped);
    e.engine.frame();
    // Starts in the next frame and takes its place between "a" and "b", by when its object was
    // made and not by when it was enabled.
    idle.enabled = true;
    e.engine.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a.fixed", "b.fixed", "a.update", "b.update", "a.late", "b.late",
                                             // "later" was made before "b"
                                             "idle.start", "a.fixed", "idle.fixed", "b.fixed", "a.update",
                                             "idle.update", "b.update", "a.late", "idle.late", "b.late"}));
}

TEST(FramePhases, KeptBehaviourThatHasNotStartedStartsInTheNextScene) {
    std::vector<std::string> log;
    Engine engine;
    PhaseLog* kept = nullptr;
    engine.setSceneList({{"a", [&](Scene& s) {
                              auto& o = s.createObject("keeper");
                              // Made disabled, so it goes through the first scene without
                              // starting. The pointer stays good because its object is kept across
                              // the load.
                              kept = &addPhaseLog(o, log, "kept", false);
                              addPhaseLog(s.createObject("gone"), log, "gone");
                              engine.keepAcrossLoads(o);
                          }},
                         {"b", [&](Scene& s) { addPhaseLog(s.createObject("new"), log, "new"); }}});
    engine.loadScene(0);
    engine.clock().setFixedFrameDuration(0.02);
    engine.frame();
    engine.loadScene(1);
    // Drops what the first scene logged, so the list below holds the new scene's frame alone.
    log.clear();
    kept->enabled = true;
    engine.frame();
    // The kept behaviour starts here for the first time and comes before the scene's own in each
    // phase. "gone" is missing because its object was not kept.
    EXPECT_EQ(log, (std::vector<std::string>{"kept.start", "new.start", "kept.fixed", "new.fixed", "kept.update",
                                             "new.update", "kept.late", "new.late"}));
}
