/*
 * Computes a label's place afresh in each late update as its wake-up position plus an eased
 * offset, so nothing accumulates between frames.
 */
#include "stage/PopupRise.hpp"

#include "platform/components/animation.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"

#include <algorithm>

namespace gv {

void PopupRise::describe(Fields<PopupRise>& f) { f.add("pixels", &PopupRise::pixels).add("seconds", &PopupRise::seconds); }

float PopupRise::offsetAt(float t) const {
    if (seconds <= 0) return pixels;
    const float u = std::clamp(t / seconds, 0.0f, 1.0f);
    // Quadratic ease-out: with the default fields, t = 0.3 gives u = 0.5 and 40 * 0.75 = 30
    // pixels.
    return pixels * (1 - (1 - u) * (1 - u));
}

void PopupRise::awake() {
    born_ = Time::time();
    if (auto* e = gameObject().getComponent<UIElement>()) base_ = e->anchoredPosition;
}

void PopupRise::lateUpdate() {
    auto* e = gameObject().getComponent<UIElement>();
    if (!e) return;
    float t = static_cast<float>(Time::time() - born_);
    // A stopped animation counts as finished and gives the full offset; age matters only without
    // an Animation.
    if (auto* anim = gameObject().getComponent<Animation>()) t = anim->isPlaying() ? anim->stateTime() : seconds;
    e->anchoredPosition = base_ + Vec2(0, offsetAt(t));
}

} // namespace gv
