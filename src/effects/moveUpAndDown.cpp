/*
 * Moves the object and its count in lockstep: about 30 frames of 0.1 toward 3 give some 1.5 units
 * of travel.
 */
#include "effects/moveUpAndDown.hpp"

namespace gv {

void moveUpAndDown::update() {
    if (moveUp) {
        transform().translate({0, kStep, 0}, Space::Self);
        currentY += kCount;
        if (currentY >= static_cast<float>(maxY)) moveUp = false;
    } else {
        transform().translate({0, -kStep, 0}, Space::Self);
        currentY -= kCount;
        if (currentY <= 0) moveUp = true;
    }
}

} // namespace gv
