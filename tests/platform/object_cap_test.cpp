// A cap on live objects: past its limit the oldest still alive go; those gone by themselves
// leave room first.
#include "platform/core/engine.hpp"
#include "platform/core/object_cap.hpp"

#include <gtest/gtest.h>

using namespace gv;

TEST(ObjectCap, PastTheLimitTheOldestLiveObjectsGoAndThoseGoneByThemselvesLeaveRoomFirst) {
    Engine engine;
    engine.setSceneList({{"empty", [](Scene&) {}}});
    engine.loadScene(0);
    engine.clock().setFixedFrameDuration(0.1);
    Scene& s = *engine.scene();
    ObjectCap cap(3);
    auto make = [&](const char* name) -> GameObject& { return s.createObject(name); };
    GameObject& a = make("a");
    GameObject& b = make("b");
    GameObject& c = make("c");
    for (GameObject* o : {&a, &b, &c}) EXPECT_EQ(cap.add(*o), 0u);
    destroy(b); // gone by itself
    EXPECT_EQ(cap.live(), 2u);
    EXPECT_EQ(cap.add(make("d")), 0u) << "b's room";
    EXPECT_EQ(cap.add(make("e")), 1u);
    EXPECT_TRUE(a.pendingDestroy()) << "the oldest live one";
    EXPECT_FALSE(c.pendingDestroy());
    EXPECT_EQ(cap.live(), 3u);
    engine.frame();
    EXPECT_EQ(find("a"), nullptr);
    EXPECT_EQ(cap.live(), 3u);

    cap.setLimit(1);
    EXPECT_EQ(cap.add(make("f")), 3u);
    EXPECT_EQ(cap.live(), 1u);
    cap.setLimit(0); // never below one
    EXPECT_EQ(cap.limit(), 1u);
}
