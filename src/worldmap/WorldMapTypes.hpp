#pragma once
// The component types of the world map and the settings it reads, each in one list: content names
// the types in "type" entries.

namespace gv {

class TypeRegistry;
class SettingList;

void registerWorldMapTypes(TypeRegistry& r);
void declareWorldMapSettings(SettingList& s);

} // namespace gv
