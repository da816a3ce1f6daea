#pragma once
// For an animated child of an effect (a popup's text, for example): when its template calls
// `selfDestruct`, the text label on this object is removed and the parent is destroyed with all its
// children. An object without a parent destroys itself.
#include "platform/core/registry.hpp"

namespace gv {

class AnimationAutoDestroyWithParent : public Behaviour {
public:
    void selfDestruct();
    static void describe(Fields<AnimationAutoDestroyWithParent>& f);
};

} // namespace gv
