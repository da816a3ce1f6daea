// The main camera: which camera it is as objects are tagged, renamed, turned off, removed and
// scenes replaced, and that finding it walks none of the scene's objects.
#include "platform/components/camera.hpp"
#include "platform/core/engine.hpp"

#include <gtest/gtest.h>

using namespace gv;

namespace {

Camera& cameraOn(Scene& s, const std::string& name, const std::string& tag = {}) {
    GameObject& o = s.createObject(name);
    o.tag = tag;
    return o.addComponent<Camera>();
}

} // namespace

TEST(MainCamera, FollowsTagsNamesActivityAndRemovalWithoutWalkingTheScene) {
    Engine engine;
    engine.setSceneList({{"a", [](Scene& s) {
                              for (int i = 0; i < 1000; ++i) s.createObject("filler");
                          }},
                         {"b", [](Scene&) {}}});
    engine.loadScene(0);
    engine.clock().setFixedFrameDuration(0.1);
    Scene& s = *engine.scene();
    EXPECT_EQ(Camera::main(), nullptr);

    Camera& named = cameraOn(s, "Main Camera");
    Camera& tagged = cameraOn(s, "eye", "MainCamera");
    Camera& later = cameraOn(s, "second eye", "MainCamera");
    const std::uint64_t searches = s.searches();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Camera::main(), &tagged);
    EXPECT_EQ(s.searches(), searches) << "the main camera is found without a walk over the scene's objects";

    tagged.enabled = false; // the first tagged one in scene order that is on
    EXPECT_EQ(Camera::main(), &later);
    tagged.enabled = true;
    tagged.gameObject().setActive(false);
    EXPECT_EQ(Camera::main(), &later);
    later.gameObject().tag = "Untagged";
    EXPECT_EQ(Camera::main(), &named); // no tagged one left: the one named "Main Camera"
    named.gameObject().name = "renamed";
    EXPECT_EQ(Camera::main(), nullptr);
    named.gameObject().tag = "MainCamera";
    EXPECT_EQ(Camera::main(), &named);
    tagged.gameObject().setActive(true);
    EXPECT_EQ(Camera::main(), &named); // made first

    destroy(named.gameObject());
    EXPECT_EQ(Camera::main(), &named) << "a removed object is seen until the end of its frame";
    engine.frame();
    EXPECT_EQ(Camera::main(), &tagged);

    // A camera kept across a load comes after the new scene's own; the old scene's are gone.
    Camera& kept = cameraOn(s, "kept", "MainCamera");
    engine.keepAcrossLoads(kept.gameObject());
    engine.loadScene(1);
    engine.frame();
    EXPECT_EQ(Camera::main(), &kept);
    Camera& own = cameraOn(*engine.scene(), "own", "MainCamera");
    EXPECT_EQ(Camera::main(), &own);
}
