// The ellipse outline of a unit's attack region.
#include "effects/Ellipse.hpp"

#include "platform/components/render.hpp"
#include "platform/core/engine.hpp"

#include <gtest/gtest.h>

using namespace gv;

TEST(Ellipse, OutlineIsClosedTurnedAndCentred) {
    // Unturned and centred at the origin, four segments: the axis points in order, then the start again.
    auto p = Ellipse::CreateEllipse(2, 4, 0, 0, 0, 4);
    const Vec3 expected[] = {{2, 0, 0}, {0, 4, 0}, {-2, 0, 0}, {0, -4, 0}, {2, 0, 0}};
    ASSERT_EQ(p.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(p[i].x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(p[i].y, expected[i].y, 1e-5f) << i;
        EXPECT_EQ(p[i].z, 0);
    }
    // The defaults: turned 45 degrees about z and centred at (1, 1); 101 points.
    p = Ellipse::CreateEllipse(2, 4, 1, 1, 45, 100);
    ASSERT_EQ(p.size(), 101u);
    const float r = std::sqrt(0.5f);
    EXPECT_NEAR(p[0].x, 1 + 2 * r, 1e-5f);
    EXPECT_NEAR(p[0].y, 1 + 2 * r, 1e-5f);
    EXPECT_NEAR(p[25].x, 1 - 4 * r, 1e-4f); // a quarter turn: the b axis, turned
    EXPECT_NEAR(p[25].y, 1 + 4 * r, 1e-4f);
    EXPECT_NEAR(p[100].x, p[0].x, 1e-5f);
    EXPECT_THROW(Ellipse::CreateEllipse(2, 4, 0, 0, 0, 0), GameError);
}

TEST(Ellipse, DrawGivesThePointsToThePathLine) {
    Engine engine;
    engine.setSceneList({{"empty", [](Scene&) {}}});
    engine.loadScene(0);
    auto& obj = engine.scene()->createObject("AttackRegion");
    auto& line = obj.addComponent<LineRenderer>();
    auto& e = obj.addComponent<Ellipse>();
    e.draw(2, 4);
    ASSERT_EQ(line.positions.size(), 101u);
    EXPECT_EQ(line.positions, e.positions);
    auto& bare = engine.scene()->createObject("bare").addComponent<Ellipse>();
    EXPECT_THROW(bare.draw(1, 1), GameError);
}
