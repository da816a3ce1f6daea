#pragma once
// The component types of the battle stage, in one list: content names them in "type" entries.

namespace gv {

class TypeRegistry;

void registerStageTypes(TypeRegistry& r);

} // namespace gv
