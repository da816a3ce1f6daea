#pragma once
// An anti-aircraft barrage: ten "AntiAirBullet" shells fired up across the stage, 0.3 s apart; each
// reports "AntiAirHit:" with the value as received. The barrage object removes itself after the tenth.
#include "platform/core/registry.hpp"

#include <string>

namespace gv {

class AntiAir_massive : public Behaviour {
public:
    static constexpr int kShots = 10;
    static constexpr double kShotInterval = 0.3;

    /// Starts the barrage; the first shell is fired inside this call.
    void startAntiAirShoot(const std::string& value);

    static void describe(Fields<AntiAir_massive>& f);

private:
    Sequence antiAirShoot(std::string value);
};

} // namespace gv
