#pragma once
// Short-lived effects of the world map: a muzzle flash, a hit explosion, a hit number popup.
// The effect removes its object after `life` seconds. A popup under the screen canvas (a UI
// element) is held over its world position (the transform's position, which the creator sets):
// each frame its rectangle is placed at the screen point of that position, rising by `rise` world
// units per second, and it fades out over the last `fade` seconds.
#include "platform/core/registry.hpp"

namespace gv {

class MapEffect : public Behaviour {
public:
    float life = 1;
    float rise = 0;
    float fade = 0;

    void start() override;
    void lateUpdate() override;
    static void describe(Fields<MapEffect>& f);

private:
    double born_ = 0;
};

} // namespace gv
