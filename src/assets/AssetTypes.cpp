#include "assets/AssetTypes.hpp"

#include "assets/Audio.hpp"
#include "assets/AudioLoader.hpp"
#include "platform/core/registry.hpp"

namespace gv {

void registerAssetTypes(TypeRegistry& r) {
    r.add<Audio>("Audio");
    r.add<AudioLoader>("AudioLoader");
}

} // namespace gv
