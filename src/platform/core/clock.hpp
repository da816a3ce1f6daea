#pragma once
// Game time: the frame clock and the fixed physics step.
#include <cstdint>
#include <optional>

namespace gv {

/// Game time. Fixed frame duration for tests and headless runs, measured otherwise.
class Clock {
public:
    static constexpr double kFixedStep = 0.02;
    /// Waits and due times count as reached this close before them (rounding in summed frame times).
    static constexpr double kTimeEpsilon = 1e-6;
    void setFixedFrameDuration(std::optional<double> dt) { fixedDt_ = dt; }
    std::optional<double> fixedFrameDuration() const { return fixedDt_; }
    double time() const { return time_; }
    float deltaTime() const { return inFixedStep_ ? static_cast<float>(kFixedStep) : static_cast<float>(dt_); }
    std::uint64_t frameCount() const { return frame_; }
    bool inFixedStep() const { return inFixedStep_; }

private:
    friend class Engine;
    /// Starts a frame: advances time by the fixed duration or by the measured real time.
    void advance();
    /// The next measured frame takes one nominal frame (1/60 s), whatever real time passed since
    /// the last: after a pause, game time goes on from where it stopped.
    void forgetRealTime() { lastReal_.reset(); }
    std::optional<double> fixedDt_;
    double time_ = 0, dt_ = 0;
    std::uint64_t frame_ = 0;
    bool inFixedStep_ = false;
    std::optional<double> lastReal_;
};

} // namespace gv
