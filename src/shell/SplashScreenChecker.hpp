#pragma once
// Runs the start-up splash frame by frame and tells the host "SplashEnded" once it has finished.
#include "platform/core/registry.hpp"

namespace gv {

class SplashScreenChecker : public Behaviour {
public:
    void awake() override;

private:
    Sequence checkSplash();
};

} // namespace gv
