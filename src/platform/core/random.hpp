#pragma once
// The one random source of the game view; seedable so runs and tests repeat. The engine is the
// standard's 64-bit Mersenne twister, whose output the standard fixes; the draws from it are our
// own code (the standard library's distributions differ between libraries), so a seed gives the
// same numbers on a phone as on a desktop.
#include <cstdint>
#include <random>

namespace gv {

/// Whole number in [a, b) (a when b <= a), without modulo bias.
int drawInt(std::mt19937_64& engine, int a, int b);
/// Decimal in [0, 1], both ends included, from 53 bits of one draw.
double drawUnit(std::mt19937_64& engine);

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
