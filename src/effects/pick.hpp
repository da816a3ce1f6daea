#pragma once
// Reports whatever scene object the player touches: when the primary pointer goes down, the
// nearest collider under it (a ray from the main camera without distance limit) is sent to the
// host as "pick:" + its object's name. A touch over no collider sends nothing.
#include "platform/core/registry.hpp"

namespace gv {

class pick : public Behaviour {
public:
    void update() override;
};

} // namespace gv
