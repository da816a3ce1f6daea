#pragma once
// Raises `onPress` when the button on its object becomes pressed and `onRelease` when the press
// ends (released on the button or beside it). The world map's deploy and move buttons tell the
// communicator through it that a touch belongs to a button.
#include "platform/core/registry.hpp"

namespace gv {

class PressRelay : public Behaviour {
public:
    Event onPress;
    Event onRelease;
    void update() override;
    void onDisable() override;
    static void describe(Fields<PressRelay>& f);

private:
    bool pressed_ = false;
};

} // namespace gv
