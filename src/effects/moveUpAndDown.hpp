#pragma once
// Bobs an indicator (the target arrow) up and down in its own frame, by a fixed step per frame:
// 0.05 units a frame while `currentY` counts 0.1 a frame from 0 up to `maxY` and back.
#include "platform/core/registry.hpp"

namespace gv {

class moveUpAndDown : public Behaviour {
public:
    // Only the behaviour sets these.
    int maxY = 3;
    float currentY = 0;
    bool moveUp = true;

    static constexpr float kStep = 0.05f;   // movement per frame
    static constexpr float kCount = 0.1f;   // count per frame

    void update() override;
};

} // namespace gv
