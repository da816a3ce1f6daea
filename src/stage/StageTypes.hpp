#pragma once
// The component types of the battle stage and the settings it reads, each in one list: content
// names the types in "type" entries.

namespace gv {

class TypeRegistry;
class SettingList;

void registerStageTypes(TypeRegistry& r);
void declareStageSettings(SettingList& s);

} // namespace gv
