#pragma once
// Lifts a popup's UI label while it shows: the label's offset from where its template put it grows
// from 0 to `pixels` over `seconds`, easing out. The time is that of the animation state playing on
// the same object (so restarting the state lifts the label again from its start), or the label's own
// age when no state plays; after `seconds` the label holds its top offset.
#include "platform/core/registry.hpp"

namespace gv {

class PopupRise : public Behaviour {
public:
    float pixels = 40;   // total rise in screen pixels
    float seconds = 0.6f; // time to reach the top

    /// The offset after `t` seconds of showing.
    float offsetAt(float t) const;

    void awake() override;
    void lateUpdate() override;
    static void describe(Fields<PopupRise>& f);

private:
    Vec2 base_{0};
    double born_ = 0;
};

} // namespace gv
