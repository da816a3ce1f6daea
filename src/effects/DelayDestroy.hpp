#pragma once
// Removes its object `delaytime` seconds after its first frame.
#include "platform/core/registry.hpp"

namespace gv {

class DelayDestroy : public Behaviour {
public:
    float delaytime = 1; // seconds

    void start() override;
    static void describe(Fields<DelayDestroy>& f);
};

} // namespace gv
