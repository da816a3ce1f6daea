/*
 * Steps the frame clock; a measured step is held within 0 to 0.25 s, so a 3 s stall advances game
 * time by 0.25 s.
 */
#include "platform/core/clock.hpp"

#include <algorithm>
#include <chrono>

namespace gv {

void Clock::advance() {
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (fixedDt_) {
        dt_ = *fixedDt_;
    } else {
        dt_ = lastReal_ ? std::clamp(real - *lastReal_, 0.0, 0.25) : 1.0 / 60.0;
    }
    lastReal_ = real;
    time_ += dt_;
    ++frame_;
}

} // namespace gv
