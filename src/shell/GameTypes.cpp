#include "shell/GameTypes.hpp"

#include "animation/AnimationTypes.hpp"
#include "assets/AssetTypes.hpp"
#include "effects/EffectTypes.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/settings.hpp"
#include "shell/SplashScreenChecker.hpp"
#include "stage/StageTypes.hpp"
#include "worldmap/WorldMapTypes.hpp"

namespace gv {

void registerGameTypes() {
    // Once per process: hosts may call it from any thread while a frame thread reads the lists.
    static const bool registered = [] {
        TypeRegistry& r = TypeRegistry::instance();
        registerAssetTypes(r);
        registerEffectTypes(r);
        registerAnimationTypes(r);
        registerStageTypes(r);
        registerWorldMapTypes(r);
        r.add<SplashScreenChecker>("SplashScreenChecker");
        SettingList& s = SettingList::instance();
        declareAssetSettings(s);
        declareStageSettings(s);
        declareWorldMapSettings(s);
        return true;
    }();
    (void)registered;
}

} // namespace gv
