#pragma once
// Shows, hides or toggles its own object and makes its button clickable or not.
#include "platform/core/registry.hpp"

namespace gv {

class HideShowControl : public Behaviour {
public:
    void show();
    void hide();
    /// Hides the object when this behaviour is active and enabled, shows it otherwise.
    void toggleHideShow();
    /// Makes the object's button clickable; nothing when the object has no button.
    void enableButtonIfAny();
    void disableButtonIfAny();
    static void describe(Fields<HideShowControl>& f);
};

} // namespace gv
