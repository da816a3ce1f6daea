#include "worldmap/ui/PanelPlacement.hpp"

#include "platform/components/camera.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"

namespace gv {

namespace {
constexpr float kWidth = 300, kFullHeight = 470, kGap = 10, kCentreY = 20, kEdge = 170;

UIElement* panelElement(Transform& canvas, const char* name) {
    Transform* t = canvas.find(name);
    return t && t->gameObject().activeSelf() ? t->gameObject().getComponent<UIElement>() : nullptr;
}

void place(UIElement& e, bool right, float height, float centreY) {
    e.anchorMin = e.anchorMax = {right ? 1.0f : 0.0f, 0.5f};
    e.pivot = {0.5f, 0.5f};
    e.sizeDelta = {kWidth, height};
    e.anchoredPosition = {right ? -kEdge : kEdge, centreY};
}
} // namespace

Vec2 PanelPlacement::pickedPoint() const {
    GameObject* mark = marker ? marker.get() : gameObject().scene().findAny("Arrow");
    Camera* cam = Camera::main();
    if (!mark || !cam) return Vec2(0);
    const Vec3 s = cam->worldToScreenPoint(mark->transform().position());
    return {s.x, s.y};
}

void PanelPlacement::describe(Fields<PanelPlacement>& f) { f.add("marker", &PanelPlacement::marker); }

void PanelPlacement::lateUpdate() {
    UIElement* units = panelElement(transform(), "UnitPanel");
    UIElement* enemies = panelElement(transform(), "EnemyPanel");
    if (!units && !enemies) {
        shown_ = false;
        return;
    }
    // The side is chosen when a panel opens (a press on its own buttons must not move it).
    if (!shown_) right_ = pickedPoint().x < static_cast<float>(Engine::current().viewSize().x) * 0.5f;
    shown_ = true;
    const bool right = right_;
    if (units && enemies) {
        const float h = (kFullHeight - kGap) * 0.5f;
        // The unit panel keeps its bottom edge, so its move button stays where it always is.
        place(*units, right, h, kCentreY - (h + kGap) * 0.5f);
        place(*enemies, right, h, kCentreY + (h + kGap) * 0.5f);
        return;
    }
    place(units ? *units : *enemies, right, kFullHeight, kCentreY);
}

} // namespace gv
