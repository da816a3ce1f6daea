// The streak a shot draws: the path it keeps behind its head.
#include "effects/ProjectileMovement.hpp"
#include "effects/Tracer.hpp"
#include "stage/StageFixture.hpp"

#include <gtest/gtest.h>

namespace gv::test {
namespace {

TEST(Tracer, KeepsThePathOfItsLastSecondsCutExactlyAtItsLength) {
    StageHarness h(1, 0.01);
    GameObject& bullet = instantiate("Bullet_mg", {0, 0, 0}, eulerToQuat({0, -90, 0}));
    auto& flight = *bullet.getComponent<ProjectileMovement>();
    flight.speed = 100;
    flight.targetpos = {-1000, 0, 0};
    auto& tracer = *bullet.getComponent<Tracer>();
    tracer.length = 0.05f;

    // Shorter than its length so far: from the head back to the muzzle.
    h.frames(2);
    auto path = tracer.path();
    ASSERT_EQ(path.size(), 3u);
    expectNear(path.front().position, bullet.transform().position());
    expectNear(path.back().position, {0, 0, 0});
    EXPECT_NEAR(path.back().age, 0.02f, 1e-4f);

    // Longer: the tail lies `length` behind the head (5 units at 100 per second), and the path
    // runs from the head back along the flight, getting older.
    h.frames(10);
    path = tracer.path();
    expectNear(path.front().position, {-12, 0, 0});
    EXPECT_EQ(path.front().age, 0);
    expectNear(path.back().position, {-7, 0, 0});
    EXPECT_FLOAT_EQ(path.back().age, 0.05f);
    for (std::size_t i = 1; i < path.size(); ++i) {
        EXPECT_GT(path[i].age, path[i - 1].age);
        EXPECT_GT(path[i].position.x, path[i - 1].position.x);
        EXPECT_NEAR(path[i].position.y, 0, 1e-5f);
    }
}

} // namespace
} // namespace gv::test
