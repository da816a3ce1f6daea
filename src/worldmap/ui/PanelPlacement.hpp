#pragma once
// Keeps the unit just tapped in sight: when the unit panel or the enemy panel (direct children of
// the canvas) is shown, it goes to the side of the view away from the picked cell (the pick
// marker), right when the cell is in the left half and left otherwise, and stays there while
// shown. When both are shown they share that side, the enemy panel above the unit panel, each
// half as tall. Sizes and offsets are in the canvas's reference units.
#include "platform/core/registry.hpp"

namespace gv {

class PanelPlacement : public Behaviour {
public:
    /// The map's pick marker (the object placed on the picked cell); "Arrow" when not set.
    ObjectRef marker;
    /// Where the picked cell is on screen (view pixels): the pick marker.
    Vec2 pickedPoint() const;
    void lateUpdate() override;
    static void describe(Fields<PanelPlacement>& f);

private:
    bool shown_ = false; // a panel was shown in the last frame
    bool right_ = true;
};

} // namespace gv
