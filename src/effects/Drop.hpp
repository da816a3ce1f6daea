#pragma once
// A bomb of a bombing run: falls toward a point 100 units below its release point; when it meets
// the scene object "Ground" it explodes, and the last bomb of the run reports "DropBombHit:". A bomb
// that reaches that point without meeting the ground disappears there and reports nothing.
#include "platform/core/registry.hpp"

#include <cstdint>
#include <string>

namespace gv {

class Collider;

class Drop : public Behaviour {
public:
    /// The last bomb of its run: only it carries the names and reports.
    bool isLast = false;
    /// World units per second.
    std::int32_t speed = 40;
    /// The fall's end point (set when first updated).
    Vec3 target{0};
    std::string attackerName;
    std::string targetName;
    std::int32_t weaponIndex = 0;

    /// Stores the names and the weapon index (a decimal integer). Called on the last bomb only.
    /// An index that is not an integer is logged and the call is ignored.
    void setTarget(const std::string& attackerName, const std::string& targetName, const std::string& weaponIndex);

    bool exploded() const { return exploded_; }
    /// The host message of the last bomb.
    std::string hitMessage() const;

    void start() override;
    void update() override;
    void onTriggerEnter(Collider& other) override;
    static void describe(Fields<Drop>& f);

private:
    bool done_ = false;
    bool exploded_ = false;
};

} // namespace gv
