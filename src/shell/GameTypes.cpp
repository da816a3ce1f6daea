#include "shell/GameTypes.hpp"

#include "animation/AnimationTypes.hpp"
#include "assets/AssetTypes.hpp"
#include "effects/EffectTypes.hpp"
#include "platform/core/registry.hpp"
#include "shell/SplashScreenChecker.hpp"
#include "stage/StageTypes.hpp"
#include "worldmap/WorldMapTypes.hpp"

namespace gv {

void registerGameTypes() {
    TypeRegistry& r = TypeRegistry::instance();
    registerAssetTypes(r);
    registerEffectTypes(r);
    registerAnimationTypes(r);
    registerStageTypes(r);
    registerWorldMapTypes(r);
    r.add<SplashScreenChecker>("SplashScreenChecker");
}

} // namespace gv
