// The seedable random source gives the same numbers for a seed on every standard library.
#include "platform/core/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

using namespace gv;

TEST(RandomTest, ASeedGivesTheseNumbersEverywhere) {
    // The engine is the one the standard fixes to the bit (its 10000th output from the default seed).
    std::mt19937_64 standard;
    standard.discard(9999);
    EXPECT_EQ(standard(), 9981545732273789042ull);

    Random::seed(42);
    std::vector<int> small, wide;
    for (int i = 0; i < 8; ++i) small.push_back(Random::range(0, 100));
    for (int i = 0; i < 6; ++i) wide.push_back(Random::range(INT32_MIN, INT32_MAX));
    EXPECT_EQ(small, (std::vector<int>{6, 24, 50, 62, 81, 28, 36, 44}));
    EXPECT_EQ(wide, (std::vector<int>{-187262548, 626018369, -1897348168, 1721910799, -1948876226, 1001590748}));
    const double units[] = {0.82654975580241563, 0.94569848660247913, 0.75321851049722621, 0.44891607574777698};
    for (double u : units) EXPECT_DOUBLE_EQ(Random::value(), u);
    const float spans[] = {-0.906393945f, -0.870810986f, 0.495205194f, -0.701363087f};
    for (float f : spans) EXPECT_FLOAT_EQ(Random::range(-1.f, 1.f), f);
}

TEST(RandomTest, WholeNumbersStayInTheirRangeAndCoverIt) {
    std::mt19937_64 e(7);
    std::map<int, int> seen;
    for (int i = 0; i < 6000; ++i) ++seen[drawInt(e, -3, 3)];
    ASSERT_EQ(seen.size(), 6u); // -3..2: b excluded
    EXPECT_EQ(seen.begin()->first, -3);
    EXPECT_EQ(seen.rbegin()->first, 2);
    for (auto& [v, n] : seen) EXPECT_GT(n, 800) << v; // about 1000 each
    EXPECT_EQ(drawInt(e, 5, 5), 5);
    EXPECT_EQ(drawInt(e, 5, 1), 5);
    for (int i = 0; i < 100; ++i) {
        const double u = drawUnit(e);
        EXPECT_GE(u, 0.0);
        EXPECT_LE(u, 1.0);
    }
}
