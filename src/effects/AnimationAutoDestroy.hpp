#pragma once
// Removes its object when its template calls `selfDestruct` (typically an event at the end of the
// object's animation).
#include "platform/core/registry.hpp"

namespace gv {

class AnimationAutoDestroy : public Behaviour {
public:
    void selfDestruct();
    static void describe(Fields<AnimationAutoDestroy>& f);
};

} // namespace gv
