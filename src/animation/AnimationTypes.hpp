#pragma once
// The component types of the unit sprite animation, in one list: content names them in "type" entries.

namespace gv {

class TypeRegistry;

void registerAnimationTypes(TypeRegistry& r);

} // namespace gv
