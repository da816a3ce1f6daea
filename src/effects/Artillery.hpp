#pragma once
// An artillery barrage: ten "ArtilleryBullet" shells fired across the stage, 0.3 s apart. Each
// shell reports on its own ("CallArtilleryHit:" for a value "c{attacker}_{weaponId}", otherwise
// "ArtilleryHit:" with the value as received). The barrage object removes itself after the tenth.
#include "platform/core/registry.hpp"

#include <string>

namespace gv {

class Artillery : public Behaviour {
public:
    static constexpr int kShots = 10;
    static constexpr double kShotInterval = 0.3;

    /// Starts the barrage; the first shell is fired inside this call.
    void startArtilleryShoot(const std::string& value);

    static void describe(Fields<Artillery>& f);

private:
    Sequence ArtilleryShoot(std::string value);
};

} // namespace gv
