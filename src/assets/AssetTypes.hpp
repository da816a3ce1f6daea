#pragma once
// The component types of the assets and the settings they read, each in one list: content names
// the types in "type" entries.

namespace gv {

class TypeRegistry;
class SettingList;

void registerAssetTypes(TypeRegistry& r);
void declareAssetSettings(SettingList& s);

} // namespace gv
