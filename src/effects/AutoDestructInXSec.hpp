#pragma once
// Removes its object a fixed number of seconds after creation, optionally fading the object's
// sprite and its text label out over a further `fadeoutSec` seconds first (popups, short effects).
#include "platform/core/registry.hpp"

namespace gv {

class AutoDestructInXSec : public Behaviour {
public:
    int sec = 0;            // seconds before removal (or before the fade starts)
    bool fadeout = false;   // fade in 20 steps before removal
    float fadeoutSec = 1;   // length of the fade

    static constexpr int kFadeSteps = 20;

    void awake() override;
    static void describe(Fields<AutoDestructInXSec>& f);

private:
    Sequence run();
};

} // namespace gv
