#pragma once
// The component types of the world map, in one list: content names them in "type" entries.

namespace gv {

class TypeRegistry;

void registerWorldMapTypes(TypeRegistry& r);

} // namespace gv
