#pragma once
// The component types of the engine layer, in one list: content names them in "type" entries.

namespace gv {

class TypeRegistry;

void registerPlatformTypes(TypeRegistry& r);

} // namespace gv
