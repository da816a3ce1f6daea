#pragma once
// The one random source of the game view; seedable so runs and tests repeat.
#include <cstdint>
#include <random>

namespace gv {

class Random {
public:
    static void seed(std::uint64_t s);
    /// Whole number in [a, b) (a when b <= a).
    static int range(int a, int b);
    /// Decimal in [a, b], both ends included.
    static float range(float a, float b);
    static double value(); // [0, 1]
    static std::mt19937_64& engine();
};

} // namespace gv
