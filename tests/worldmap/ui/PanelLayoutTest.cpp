// The world map's canvas at any view size: the panels that can be shown together stay inside the
// view and none covers another, from 800x480 to 2560x1440 and at phone aspect ratios.
#include "platform/components/ui.hpp"
#include "worldmap/input/MapPointChecker.hpp"
#include "worldmap/map/MapHarness.hpp"

#include <gtest/gtest.h>

namespace gv::test {
namespace {

bool overlaps(const Rect& a, const Rect& b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0.5f && h > 0.5f;
}

std::string text(const Rect& r) {
    return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h) + "]";
}

// Every element of the object and below it that is shown.
void collect(GameObject& o, std::vector<UIElement*>& out) {
    if (!o.activeInHierarchy()) return;
    for (auto* e : o.getComponents<UIElement>()) out.push_back(e);
    for (Transform* c : o.transform().children()) collect(c->gameObject(), out);
}

// Puts the pick marker under the screen point, with the panels closed, as a tap there would.
void placeMarker(RealMap& w, Vec2 p) {
    w.require("UnitPanel").setActive(false);
    w.require("EnemyPanel").setActive(false);
    w.frames(1);
    Vec3 at = w.camera().screenToWorldPoint({p.x, p.y, 0});
    GameObject* arrow = w.behaviour<MapPointChecker>("Map").arrow.get();
    at.z = arrow->transform().position().z;
    arrow->transform().setPosition(at);
}

} // namespace

TEST(MapPanelLayout, PanelsShownTogetherStayInTheViewAndApart) {
    // Panels that taps and buttons can show at the same time (the deploy grid hides the others;
    // the side choice covers the whole view and hides the others).
    const std::vector<std::vector<std::string>> together = {
        {"TopBar", "UnitPanel", "EnemyPanel", "DeployButton", "MovePanel"},
        {"SidePanel"},
        {"TopBar", "UnitGridView"},
        {"TopBar", "ConfirmPanel"},
    };
    const Vec2i sizes[] = {{800, 480},  {854, 480},  {960, 540},  {1280, 720}, {1920, 1080}, {2560, 1440},
                           {2340, 1080}, {1080, 2340}, {1024, 768}, {1600, 1200}, {2400, 1080}, {1280, 960}};
    RealMap w;
    const std::vector<std::string> all = {"TopBar", "UnitPanel", "EnemyPanel", "DeployButton", "UnitGridView",
                                          "MovePanel", "ConfirmPanel", "SidePanel"};
    for (const Vec2i size : sizes) {
        w.engine.setViewSize(size);
        const Rect view{0, 0, static_cast<float>(size.x), static_cast<float>(size.y)};
        for (const float tapX : {0.2f, 0.8f})
        for (const auto& group : together) {
            for (const auto& name : all) w.require(name).setActive(false);
            placeMarker(w, {tapX * static_cast<float>(size.x), 0.5f * static_cast<float>(size.y)});
            for (const auto& name : group) w.require(name).setActive(true);
            w.frames(1);
            std::vector<std::pair<std::string, Rect>> rects;
            for (const auto& name : group) {
                const Rect r = w.require(name).getComponent<UIElement>()->screenRect();
                SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y) + " " + name + " " + text(r));
                EXPECT_GE(r.x, -0.5f);
                EXPECT_GE(r.y, -0.5f);
                EXPECT_LE(r.x + r.w, view.w + 0.5f);
                EXPECT_LE(r.y + r.h, view.h + 0.5f);
                // What the panel holds stays inside the view as well.
                std::vector<UIElement*> inner;
                collect(w.require(name), inner);
                for (UIElement* e : inner) {
                    const Rect c = e->screenRect();
                    EXPECT_TRUE(c.x >= -0.5f && c.y >= -0.5f && c.x + c.w <= view.w + 0.5f && c.y + c.h <= view.h + 0.5f)
                        << e->gameObject().name << " " << text(c);
                }
                for (const auto& [other, o] : rects)
                    EXPECT_FALSE(overlaps(r, o)) << name << " covers " << other << " " << text(o);
                rects.emplace_back(name, r);
            }
        }
    }
}

TEST(MapPanelLayout, UnitListsOpenAwayFromTheTappedUnit) {
    RealMap w;
    const Vec2 taps[] = {{1000, 400}, {200, 400}, {700, 300}, {500, 600}};
    for (const Vec2 tap : taps)
        for (const bool both : {false, true}) {
            SCOPED_TRACE(std::to_string(tap.x) + (both ? " both panels" : " unit panel"));
            placeMarker(w, tap);
            w.require("UnitPanel").setActive(true);
            w.require("EnemyPanel").setActive(both);
            w.frames(1);
            for (const char* name : {"UnitPanel", "EnemyPanel"}) {
                if (!w.require(name).activeSelf()) continue;
                const Rect r = w.require(name).getComponent<UIElement>()->screenRect();
                EXPECT_FALSE(r.contains(tap)) << name;
                EXPECT_EQ(r.x + r.w / 2 > 640, tap.x < 640) << name; // the other half of the view
            }
        }
}

} // namespace gv::test
