/*
 * Turns raw 64-bit draws of one shared engine into whole numbers and decimals. Each draw through
 * Random advances the same state, so the numbers a seed gives depend on the order of calls.
 */
#include "platform/core/random.hpp"

namespace gv {

int drawInt(std::mt19937_64& engine, int a, int b) {
    if (b <= a) return a;
    // Widened first, since b - a can overflow an int.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
    // Draws below 2^64 mod span would make the low results likelier; they are drawn again.
    const std::uint64_t threshold = (0 - span) % span;
    // For a span of 10 the threshold is 6: 0 to 5 are drawn again, and the count of values left
    // divides evenly by 10.
    for (;;) {
        const std::uint64_t x = engine();
        if (x >= threshold) return static_cast<int>(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(x % span));
    }
}

double drawUnit(std::mt19937_64& engine) {
    const std::uint64_t bits = engine() >> 11;
    // Dividing by the largest 53-bit value, not by 2^53, lets the result reach 1.
    return static_cast<double>(bits) / static_cast<double>((1ull << 53) - 1);
}

std::mt19937_64& Random::engine() {
    static std::mt19937_64 e(20261223u);
    return e;
}
void Random::seed(std::uint64_t s) { engine().seed(s); }

int Random::range(int a, int b) { return drawInt(engine(), a, b); }

double Random::value() { return drawUnit(engine()); }

float Random::range(float a, float b) { return static_cast<float>(a + (b - a) * value()); }

} // namespace gv
