/*
 * Registers the two sound component types and declares the image database and sound folder
 * settings, taking each default from the class that owns it, DB or AudioLoader, so the built-in
 * values are not repeated here.
 */
#include "assets/AssetTypes.hpp"

#include "assets/Audio.hpp"
#include "assets/AudioLoader.hpp"
#include "assets/DB.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/settings.hpp"

namespace gv {

void registerAssetTypes(TypeRegistry& r) {
    r.add<Audio>("Audio");
    r.add<AudioLoader>("AudioLoader");
}

void declareAssetSettings(SettingList& s) {
    s.declare({
        SettingInfo::text("images.database", DB::kDefaultConnection, "the image database: a file path or URI=file:PATH"),
        SettingInfo::text("audio.folder", AudioLoader::kDefaultFolder, "the folder of sound files: file:///DIR/ or a plain path"),
    });
}

} // namespace gv
