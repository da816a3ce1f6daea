/*
 * Destroys its own object when selfDestruct is called; describe registers that method by name.
 */
#include "effects/AnimationAutoDestroy.hpp"

#include "platform/core/engine.hpp"

namespace gv {

void AnimationAutoDestroy::selfDestruct() { destroy(gameObject()); }

void AnimationAutoDestroy::describe(Fields<AnimationAutoDestroy>& f) {
    f.method("selfDestruct", &AnimationAutoDestroy::selfDestruct);
}

} // namespace gv
