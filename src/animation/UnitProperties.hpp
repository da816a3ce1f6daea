#pragma once
// Shooting points of a unit: children "cpos"+N placed from the host's pixel coordinates.
#include "platform/core/registry.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace gv {

class UnitProperties : public Behaviour {
public:
    std::int32_t c1x = 0, c1y = 0;
    std::int32_t c2x = 0, c2y = 0;
    bool flipX = false;
    std::vector<std::int32_t> cx;
    std::vector<std::int32_t> cy;

    /// Pixel lists of shooting points, parsed.
    struct ShootingLists {
        std::vector<std::int32_t> x, y;
    };
    /// Parses the "_"-separated integer lists; both come back empty when either string is empty.
    /// Throws when an item is not an integer or the y list is shorter than the x list.
    static ShootingLists parseShootingLists(const std::string& cxStr, const std::string& cyStr);

    /// Creates one child "cpos"+i per item of the "_"-separated integer lists (pixels from the left
    /// and from the top of the unflipped picture). Empty lists: nothing happens. Lists that are not
    /// integers, or a y list shorter than the x list, fail before anything changes.
    void setShootingPos(const std::string& cxStr, const std::string& cyStr);
    /// The same for lists parsed already.
    void setShootingPos(ShootingLists lists);
    /// Moves the template's children "c1pos" / "c2pos" to (c1x, c1y) / (c2x, c2y).
    void setC1Pos();
    void setC2Pos();

    /// The unit's local position of picture pixel (x, y), read from the sprite shown now.
    Vec3 pixelToLocal(std::int32_t x, std::int32_t y) const;

    static void describe(Fields<UnitProperties>& f);

private:
    void placeChild(const char* childName, std::int32_t x, std::int32_t y);
};

} // namespace gv
