/*
 * Runs a timed effect: start schedules the removal of the object, and each lateUpdate raises it,
 * projects it to the screen if it is a UI element, and fades its texts.
 */
#include "worldmap/units/MapEffect.hpp"

#include "platform/components/camera.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"

#include <algorithm>
#include <vector>

namespace gv {

void MapEffect::start() {
    born_ = Time::time();
    destroy(gameObject(), life);
}

void MapEffect::lateUpdate() {
    const float age = static_cast<float>(Time::time() - born_);
    // Moved before the projection below, so the popup is drawn at this frame's height.
    if (rise != 0) transform().setPosition(transform().position() + Vec3(0, rise * Time::deltaTime(), 0));
    auto* element = gameObject().getComponent<UIElement>();
    if (element) {
        if (Camera* cam = Camera::main()) {
            const Vec3 screen = cam->worldToScreenPoint(transform().position());
            element->anchorMin = element->anchorMax = {0, 0};
            // Offsets are in canvas units, which the canvas scales with the view.
            const float k = element->canvasScale();
            // Screen point 600 at a scale of 2 becomes offset 300; a scale of zero or less counts
            // as 1.
            element->anchoredPosition = Vec2(screen.x, screen.y) / (k > 0 ? k : 1.0f);
        }
    }
    if (fade > 0) {
        const float left = life - age;
        // With life 1 and fade 0.5, alpha stays 1 until age 0.5 and is 0.5 at age 0.75.
        const float k = std::clamp(left / fade, 0.0f, 1.0f);
        // The stack walk reaches texts at any depth below the object.
        std::vector<Transform*> stack{&transform()};
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            for (auto* text : t->gameObject().getComponents<Text>()) text->color.a = k;
            for (auto* child : t->children()) stack.push_back(child);
        }
    }
}

void MapEffect::describe(Fields<MapEffect>& f) {
    f.add("life", &MapEffect::life).add("rise", &MapEffect::rise).add("fade", &MapEffect::fade);
}

} // namespace gv
