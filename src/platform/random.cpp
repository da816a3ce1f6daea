/*
 * The draws share one engine started from a fixed seed, so a run repeats while its draws keep the
 * same order.
 */
#include "platform/random.hpp"

namespace gv {

std::mt19937_64& Random::engine() {
    static std::mt19937_64 e(20261223u);
    return e;
}
void Random::seed(std::uint64_t s) { engine().seed(s); }

int Random::range(int a, int b) {
    // An empty range returns before drawing, leaving the engine's state untouched.
    if (b <= a) return a;
    std::uniform_int_distribution<int> d(a, b - 1);
    return d(engine());
}

double Random::value() {
    // 53 random bits mapped onto [0, 1] inclusive of both ends.
    const std::uint64_t bits = engine()() >> 11;
    return static_cast<double>(bits) / static_cast<double>((1ull << 53) - 1);
}

float Random::range(float a, float b) { return static_cast<float>(a + (b - a) * value()); }

} // namespace gv
