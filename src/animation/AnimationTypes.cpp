/*
 * Ties each animation component class to the string under which the type registry knows it.
 */
#include "animation/AnimationTypes.hpp"

#include "animation/SpriteAnimator.hpp"
#include "animation/UnitProperties.hpp"
#include "platform/core/registry.hpp"

namespace gv {

void registerAnimationTypes(TypeRegistry& r) {
    r.add<SpriteAnimator>("SpriteAnimator");
    r.add<UnitProperties>("UnitProperties");
}

} // namespace gv
