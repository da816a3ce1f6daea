#pragma once
// The component types and the settings of the engine layer, each in one list: content names the
// types in "type" entries; the settings are those the engine itself reads.

namespace gv {

class TypeRegistry;
class SettingList;

void registerPlatformTypes(TypeRegistry& r);
void declarePlatformSettings(SettingList& s);

} // namespace gv
