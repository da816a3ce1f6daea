#pragma once
// The component types of the assets, in one list: content names them in "type" entries.

namespace gv {

class TypeRegistry;

void registerAssetTypes(TypeRegistry& r);

} // namespace gv
