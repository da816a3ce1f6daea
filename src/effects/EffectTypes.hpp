#pragma once
// The component types of the projectile and effect behaviours, in one list: content names them in "type" entries.

namespace gv {

class TypeRegistry;

void registerEffectTypes(TypeRegistry& r);

} // namespace gv
